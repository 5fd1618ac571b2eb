#!/bin/bash
# Copies the report's fonts (and the desk's Liberation Sans) with their
# licences into a folder "fonts" beside the Windows programs, where they are
# loaded when Windows lacks them:  bash tools/windows/fonts.sh FOLDER
set -euo pipefail
dest=$1
mkdir -p "$dest"
cp /usr/share/fonts/truetype/liberation2/Liberation{Sans,Serif,Mono}-{Regular,Bold,Italic,BoldItalic}.ttf "$dest/"
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$dest/"
cp /usr/share/fonts/truetype/dejavu/DejaVu{Sans,Serif,SansMono}{,-Bold}.ttf "$dest/"
cp /usr/share/doc/fonts-liberation2/copyright "$dest/LICENSE-Liberation.txt"
cp /usr/share/doc/fonts-dejavu-core/copyright "$dest/LICENSE-DejaVu.txt"
cp /usr/share/doc/fonts-wine/copyright "$dest/LICENSE-Wine-Tahoma.txt"
