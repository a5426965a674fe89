/*
 * Writes a fontconfig file that includes the configuration in force and rejects fonts by language
 * and by colour, then names it in FONTCONFIG_FILE for this process. The earlier configuration is
 * looked up before that variable is overwritten; the other way round, the file would include
 * itself. The caller owns the temporary folder, and dropping the returned pointer deletes the file
 * with it.
 */
#include "support/ui/hidden_cjk_fonts.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>

namespace support {

namespace {

constexpr const char* asking_variable = "PELKORA_TEST_HIDE_CJK_FONTS";

// The configuration the machine would use without the file.
QString system_configuration()
{
    if (const char* file = std::getenv("FONTCONFIG_FILE"); file && *file)
        return QString::fromLocal8Bit(file);
    if (const char* path = std::getenv("FONTCONFIG_PATH"); path && *path)
        return QString::fromLocal8Bit(path) + QStringLiteral("/fonts.conf");
    return QStringLiteral("/etc/fonts/fonts.conf");
}

} // namespace

bool cjk_fonts_hidden()
{
    const char* value = std::getenv(asking_variable);
    // Unset, empty and "0" mean no; anything else, even "false", means yes.
    return value && *value && QByteArray(value) != "0";
}

std::unique_ptr<QTemporaryDir> hide_cjk_fonts_when_asked()
{
    if (!cjk_fonts_hidden())
        return nullptr;
    auto folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->filePath(QStringLiteral("without-cjk-fonts.conf"));
    QString rejected;
    // One pattern per language, because a font is rejected when it matches any single pattern,
    // while elements within one pattern must all match.
    for (const char* language : {"ja", "ko", "zh-cn", "zh-tw", "zh-hk", "zh-sg", "zh-mo"})
        rejected += QStringLiteral("      <pattern><patelt name=\"lang\"><string>%1</string></patelt></pattern>\n")
                        .arg(QLatin1String(language));
    // Colour emoji fonts too: without one, an emoji sequence is drawn as its
    // characters' boxes, one by one.
    rejected += QStringLiteral("      <pattern><patelt name=\"color\"><bool>true</bool></patelt></pattern>\n");
    // Escaping keeps an & or < in the path from breaking the XML.
    const QString configuration = QStringLiteral("<?xml version=\"1.0\"?>\n"
                                                 "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                                 "<fontconfig>\n"
                                                 "  <include ignore_missing=\"yes\">%1</include>\n"
                                                 "  <selectfont>\n"
                                                 "    <rejectfont>\n%2"
                                                 "    </rejectfont>\n"
                                                 "  </selectfont>\n"
                                                 "</fontconfig>\n")
                                      .arg(system_configuration().toHtmlEscaped(), rejected);
    QFile file(path);
    // Going on without the file would test with the fonts visible while cjk_fonts_hidden still
    // says otherwise.
    if (!folder->isValid() || !file.open(QIODevice::WriteOnly) || file.write(configuration.toUtf8()) < 0)
        std::abort();
    file.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(path));
    return folder;
}

} // namespace support
