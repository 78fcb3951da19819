// The device info dialog of the desktop program: seven edit fields bound to
// an info_form; loading and storing are the model's (app/info_dialog.h).
#pragma once

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/info_dialog.h"
#include "gui/number_edit.h"
#include "protocol/device_record.h"

namespace volm {

class info_view : public QDialog {
  Q_OBJECT
 public:
  // Shows the block; OK writes the edited fields into it, unchecked.
  explicit info_view(dev_info& block, QWidget* parent = nullptr);

  // The title naming the unit; the dialog grows to show it whole.
  void set_title(const std::u16string& title);

 private:
  void build_layout();
  void name_controls();
  void load();
  info_form form_from_controls() const;
  void confirm();

  dev_info& block_;
  info_form loaded_;

  QVBoxLayout layout_;
  QGroupBox box_;
  QGridLayout box_layout_;
  QLabel oem_name_label_;
  QLineEdit oem_name_;
  QLabel device_name_label_;
  QLineEdit device_name_;
  QLabel model_label_;
  QLineEdit model_;
  QLabel serial_number_label_;
  QLineEdit serial_number_;
  QLabel firmware_label_;
  number_edit firmware_;
  QLabel firmware_date_label_;
  QLineEdit firmware_date_;
  QLabel sdata_label_;
  QLineEdit sdata_;
  QWidget button_row_;
  QHBoxLayout button_layout_;
  QPushButton ok_;
  QPushButton cancel_;
};

// Runs the dialog modally over parent: 1 when OK was pressed (the block
// then holds the edited values), 0 for Cancel or close.
int run_info_view(QWidget* parent, dev_info& block, const std::u16string& title = {});

}  // namespace volm
