// The serial configuration dialog of the desktop program: four drop-down
// lists bound to a serial_form; the entries, enabling and the OK check are
// the model's (app/serial_dialog.h).
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/serial_dialog.h"
#include "devconfig/serial_settings.h"

namespace volm {

class serial_view : public QDialog {
  Q_OBJECT
 public:
  // Shows the record; OK writes into it only when the model accepts the
  // selections.
  explicit serial_view(serial_settings& record, QWidget* parent = nullptr);

  // The title naming the unit; the dialog grows to show it whole.
  void set_title(const std::u16string& title);

 private:
  void build_layout();
  void name_controls();
  void load();
  serial_form form_from_controls() const;
  void confirm();

  serial_settings& record_;
  std::uint8_t marker_ = 0;

  QVBoxLayout layout_;
  QGroupBox box_;
  QGridLayout box_layout_;
  QLabel baud_label_;
  QComboBox baud_;
  QLabel data_bits_label_;
  QComboBox data_bits_;
  QLabel parity_label_;
  QComboBox parity_;
  QLabel stop_bits_label_;
  QComboBox stop_bits_;
  QWidget button_row_;
  QHBoxLayout button_layout_;
  QPushButton ok_;
  QPushButton cancel_;
};

// Runs the dialog modally over parent: 1 when OK was accepted (the record
// then holds the chosen values), 0 for Cancel or close.
int run_serial_view(QWidget* parent, serial_settings& record,
                    const std::u16string& title = {});

}  // namespace volm
