#include "app/ui/widgets/full_text_dialog.h"

#include "app/ui/design/typography.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/plain_widgets.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PFullTextDialog::PFullTextDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_view(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("fullTextDialog"));
    setModal(true);
    setWindowTitle(POutsideText::excerpt(title, POutsideText::nameLimit, 1));
    resize(640, 520);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    QLabel *heading = PPlainWidgets::plainLabel(windowTitle(), this);
    heading->setObjectName(QStringLiteral("fullTextTitle"));
    PTypography::setStyle(heading, PTextTheme::Style::TitleLarge);
    PTypography::setWeight(heading, 700);
    column->addWidget(heading);

    m_view->setObjectName(QStringLiteral("fullTextView"));
    m_view->setReadOnly(true);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_view->setPlainText(inPieces(text));
    column->addWidget(m_view, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("fullTextClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

QString PFullTextDialog::inPieces(const QString &text, qsizetype chunk)
{
    chunk = std::max<qsizetype>(chunk, 16);
    QString result;
    result.reserve(text.size() + text.size() / chunk + 1);
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        qsizetype position = lineStart;
        while (lineEnd - position > chunk) {
            qsizetype cut = position + chunk;
            // A space in the last quarter of the piece makes a natural break.
            const qsizetype space = QStringView(text).mid(position, chunk).lastIndexOf(QLatin1Char(' '));
            if (space > chunk * 3 / 4)
                cut = position + space + 1;
            else if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
                --cut;
            result.append(QStringView(text).mid(position, cut - position));
            result.append(QLatin1Char('\n'));
            position = cut;
        }
        result.append(QStringView(text).mid(position, lineEnd - position));
        if (lineEnd >= text.size())
            break;
        result.append(QLatin1Char('\n'));
        lineStart = lineEnd + 1;
    }
    return result;
}
