#!/bin/bash
# Installs the Debian packages the build, the demo and the tests need
# (through sudo when not run as root).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2046
$SUDO apt-get install -y -q $(grep -v '^#' .ci/packages)
