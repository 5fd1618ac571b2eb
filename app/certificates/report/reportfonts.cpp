#include "reportfonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>

namespace vellacor::report {

namespace {

// The font files that go with the programs: on Windows the setup program puts
// the report's fonts in "fonts" beside the programs; on Linux Wine's Tahoma
// lies outside fontconfig's folders.
QStringList privateFontFiles()
{
#ifdef Q_OS_WIN
    const QDir bundled(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    QStringList files;
    for (const QString &name : bundled.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
        files << bundled.filePath(name);
    return files;
#else
    return {
        QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
        QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"),
    };
#endif
}

} // namespace

void loadReportFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    // Only families the system lacks: its own copy of a font wins.
    const QStringList systemFamilies = QFontDatabase::families();
    for (const QString &file : privateFontFiles()) {
        if (!QFile::exists(file))
            continue;
        const QString family = QRawFont(file, 12).familyName();
        if (family.isEmpty() || !systemFamilies.contains(family, Qt::CaseInsensitive))
            QFontDatabase::addApplicationFont(file);
    }
#ifdef Q_OS_WIN
    // The windows' own families, for a system without them (fontconfig
    // answers the same on Linux): Verdana's metrics are DejaVu Sans's.
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")});
#endif
}

QStringList fontFamiliesFor(const QString &layoutFamily)
{
    const QString f = layoutFamily.toLower();
    if (f == QLatin1String("arial"))
        return {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")};
    if (f == QLatin1String("tahoma"))
        return {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")};
    if (f == QLatin1String("times new roman"))
        return {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
    if (f == QLatin1String("courier new"))
        return {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
    return {layoutFamily, QStringLiteral("DejaVu Sans")};
}

QFont reportFont(const FontSpec &spec)
{
    loadReportFonts();
    QFont font;
    font.setFamilies(fontFamiliesFor(spec.family));
    font.setPointSizeF(spec.pointSize);
    font.setBold(spec.bold);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferNoShaping | QFont::ForceOutline));
    return font;
}

} // namespace vellacor::report
