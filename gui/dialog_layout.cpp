/*
 * Lays out the shared OK and Cancel row and sets dialog titles and fixed labels in the user's
 * language.
 */
#include "gui/dialog_layout.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/ui_texts.h"

namespace volm {

void lay_out_ok_cancel(QHBoxLayout& row, QPushButton& ok, QPushButton& cancel) {
  ok.setObjectName(QStringLiteral("ok"));
  cancel.setObjectName(QStringLiteral("cancel"));
  ok.setMinimumWidth(DIALOG_BUTTON_WIDTH);
  cancel.setMinimumWidth(DIALOG_BUTTON_WIDTH);
  // With no margins, the row's edges match the dialog's other rows.
  row.setContentsMargins(0, 0, 0, 0);
  // Equal stretches on both sides keep the two buttons centred.
  row.addStretch();
  row.addWidget(&ok);
  row.addWidget(&cancel);
  row.addStretch();
}

}  // namespace volm

namespace volm {

QString ui_label(const char* english) { return QString::fromStdU16String(ui_text(english)); }

void set_dialog_title(QDialog& dialog, QWidget& row, const std::u16string& title) {
  if (title.empty()) return;
  const QString text = QString::fromStdU16String(title);
  dialog.setWindowTitle(text);
  // Room for the title bar's icon and buttons besides the text.
  constexpr int title_bar_extra = 120;
  // For example, a title 300 pixels wide needs a minimum width of 420; std::max below means an
  // already wider row never shrinks.
  const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(text) + title_bar_extra;
  row.setMinimumWidth(std::max(row.minimumWidth(), needed));
}

}  // namespace volm
