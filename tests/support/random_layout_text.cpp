#include "support/random_layout_text.h"

#include <QStringList>

namespace support {

namespace {

const QStringList& words()
{
    static const QStringList list = {
        QStringLiteral("lorem"),         QStringLiteral("ipsum"),    QStringLiteral("dolor"),
        QStringLiteral("sit"),           QStringLiteral("amet"),     QStringLiteral("consectetur"),
        QStringLiteral("WIDE"),          QStringLiteral("CAPITALS"), QStringLiteral("na\u00efve"),
        QStringLiteral("well-known"),    QStringLiteral("x"),        QStringLiteral("2024-05-01"),
        QStringLiteral("12:30"),         QStringLiteral("$15.99"),   QStringLiteral("e.g."),
        QStringLiteral("\u00e9t\u00e9"),
    };
    return list;
}

// Characters around which the widgets' layout and the Unicode line breaker
// disagree, with the spaces they stand by.
const QStringList& joints()
{
    static const QStringList list = {
        QStringLiteral(" ,"),      QStringLiteral(" ;"),     QStringLiteral(" :"),       QStringLiteral(" )"),
        QStringLiteral(" ]"),      QStringLiteral(" !"),     QStringLiteral(" ?"),       QStringLiteral("( "),
        QStringLiteral("{ "),      QStringLiteral("[ "),     QStringLiteral(" \u2014 "), QStringLiteral("\u2014"),
        QStringLiteral(" \u2060"), QStringLiteral("\u00a0"), QStringLiteral(" \u3000"),  QStringLiteral(" \u201d"),
    };
    return list;
}

} // namespace

QString random_layout_text::next_line()
{
    QString line;
    const int pieces = below(9);
    for (int i = 0; i < pieces && line.size() < 6000; ++i) {
        if (below(3) == 0)
            line += QLatin1Char(' ');
        line += piece();
    }
    return line;
}

QString random_layout_text::piece()
{
    static const QString base64 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    static const QString hex_digits = QStringLiteral("0123456789abcdef");
    // Korean syllables, among them one that the CJK fallback font draws.
    static const QString syllables = QString::fromUtf8("한국어가나다라마바사아자차카타파하글씨는문장입니다");
    const auto run = [&](int length, const QString& alphabet) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet[below(int(alphabet.size()))];
        return text;
    };
    const auto some_words = [&](int most) {
        QString text;
        for (int i = below(most) + 1; i > 0; --i)
            text += words()[below(int(words().size()))] + QLatin1Char(' ');
        return text;
    };
    switch (below(17)) {
    case 0:
        return some_words(12);
    case 1:
        return some_words(3) + joints()[below(int(joints().size()))] + some_words(3);
    case 2:
        return QStringLiteral("{ \"data\":\"") + run(100 + below(2400), base64) + QStringLiteral("\" }");
    case 3: {
        // A list written with its commas leading.
        QString list = QStringLiteral("[ ");
        for (int i = below(3) + 2; i > 0; --i)
            list +=
                QStringLiteral("0x") + run(200 + below(500), hex_digits) + (i > 1 ? QStringLiteral(" ,") : QString());
        return list + QStringLiteral(" ]");
    }
    case 4:
        return run(200 + below(2800), base64);
    case 5:
        // Taller glyphs at the end of a run.
        return run(300 + below(1500), base64) + QString::fromUtf8("कखगघङ");
    case 6:
        return QString::fromUtf8("我们在这里写下一段没有空格的中文文字，行尾只能在字与字之间折断。")
            .repeated(1 + below(6));
    case 7:
        return QString::fromUtf8("日本語の文章は空白なしで続き、カタカナやひらがなも混ざります。")
            .repeated(1 + below(5));
    case 8: {
        QString text;
        for (int i = below(20) + 1; i > 0; --i)
            text += run(1 + below(4), syllables) + QLatin1Char(' ');
        return text;
    }
    case 9:
        // Korean without spaces: one run to the widgets' layout.
        return run(50 + below(800), syllables);
    case 10:
        return QString::fromUtf8("ＡＢＣ１２３ｘｙｚ").repeated(1 + below(8));
    case 11:
        return QString::fromUtf8("smile 😀 wave 👋🏽 family 👨‍👩‍👧 flag 🇫🇮 ")
            .repeated(1 + below(4));
    case 12:
        return QStringLiteral("name\t%1\tvalue\t\t%2").arg(below(100000)).arg(run(3 + below(30), base64));
    case 13:
        // A letter carrying marks, or a run ending in them.
        return (below(2) ? QStringLiteral("e") : run(300 + below(900), base64)) + QString(1 + below(700), QChar(0x0301))
            + QLatin1Char(' ') + some_words(3);
    case 14:
        return QString::fromUtf8(below(2) ? "שלום עולם זו הודעה " : "مرحبا بالعالم، هذه رسالة ").repeated(1 + below(6));
    case 15:
        return QStringLiteral("https://example.com/") + run(10 + below(300), base64) + QStringLiteral("?q=")
            + run(5 + below(50), base64);
    default:
        return run(1 + below(40), base64) + QString(QChar(0x00a0)) + run(1 + below(40), base64);
    }
}

} // namespace support
