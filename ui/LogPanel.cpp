// The log panel.
#include "ui/LogPanel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/ExceptionGuard.h"

namespace zv::ui {

// Builds a header row with caption and close button above the text, which takes the remaining
// height. The widgets have the panel as parent and are deleted with it.
LogPanel::LogPanel(QWidget* parent) : QFrame(parent), text_(new QPlainTextEdit(this)) {
  setObjectName("logPanel");
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  auto* header = new QHBoxLayout;
  auto* caption = new QLabel(QCoreApplication::translate("LogPanel", "Log"), this);
  caption->setObjectName("logCaption");
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  auto* close = new QToolButton(this);
  close->setObjectName("logCloseButton");
  close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close->setAutoRaise(true);
  // The button does not hide the panel itself. It only reports the click through onClose, which is
  // looked up at click time and so may be set after construction.
  connect(close, &QToolButton::clicked, this, [this] {
    if (onClose) Guarded(onClose);
  });
  header->addWidget(caption);
  header->addStretch();
  header->addWidget(close);
  // The header layout was made without a parent; adding it here hands it over to the panel's
  // layout.
  layout->addLayout(header);
  text_->setObjectName("logText");
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A long line stays on one row and is reached by scrolling sideways.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(text_);
  setMinimumHeight(120);
}

// Engine lines are bytes as the libraries gave them; they are shown as UTF-8.
void LogPanel::AppendLine(const std::string& line) { text_->appendPlainText(QString::fromUtf8(line)); }

}  // namespace zv::ui
