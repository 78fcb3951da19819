#include "gui/dialog_layout.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace volm {

void lay_out_ok_cancel(QHBoxLayout& row, QPushButton& ok, QPushButton& cancel) {
  ok.setObjectName(QStringLiteral("ok"));
  cancel.setObjectName(QStringLiteral("cancel"));
  ok.setMinimumWidth(DIALOG_BUTTON_WIDTH);
  cancel.setMinimumWidth(DIALOG_BUTTON_WIDTH);
  row.setContentsMargins(0, 0, 0, 0);
  row.addStretch();
  row.addWidget(&ok);
  row.addWidget(&cancel);
  row.addStretch();
}

}  // namespace volm
