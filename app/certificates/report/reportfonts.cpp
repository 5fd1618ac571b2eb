#include "reportfonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

namespace vellacor::report {

namespace {

const QStringList &privateFontFiles()
{
    static const QStringList files{
        QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
        QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"),
    };
    return files;
}

} // namespace

void loadReportFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    for (const QString &file : privateFontFiles()) {
        if (QFile::exists(file))
            QFontDatabase::addApplicationFont(file);
    }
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
