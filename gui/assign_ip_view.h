// The Assign IP dialog of the desktop program: binds its controls to an
// assign_ip_form; the rules, the question and the storing are the model's
// (app/assign_ip_dialog.h).
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/assign_ip_dialog.h"
#include "app/assign_ip_request.h"
#include "gui/ip_address_edit.h"

namespace volm {

class assign_ip_view : public QDialog {
  Q_OBJECT
 public:
  // Shows the request; OK stores into it only when every rule holds and
  // the same-subnet question (asked through on_subnet, the system's
  // interfaces when empty) was answered OK.
  explicit assign_ip_view(assign_ip_request& request, QWidget* parent = nullptr,
                          subnet_test on_subnet = {});

  // The title naming the unit; the dialog grows to show it whole.
  void set_title(const std::u16string& title);

 private:
  void build_layout();
  void name_controls();
  void load();
  void apply_enabling();
  assign_ip_form form_from_controls() const;
  void address_left();
  void confirm();

  assign_ip_request& request_;
  subnet_test on_subnet_;
  bool by_mac_ = false;

  QVBoxLayout layout_;
  QRadioButton automatic_;
  QGroupBox fixed_box_;
  QGridLayout fixed_layout_;
  QRadioButton fixed_;
  QLabel address_label_;
  ip_address_edit address_;
  QLabel mask_label_;
  ip_address_edit mask_;
  QLabel gateway_label_;
  ip_address_edit gateway_;
  QGroupBox mac_box_;
  QGridLayout mac_layout_;
  QLabel mac_label_;
  QLineEdit mac_;
  QButtonGroup choice_;
  QWidget button_row_;
  QHBoxLayout button_layout_;
  QPushButton ok_;
  QPushButton cancel_;
};

// Runs the dialog modally over parent: 1 when OK was accepted (the request
// then holds the dialog's values), 0 for Cancel or close.
int run_assign_ip_view(QWidget* parent, assign_ip_request& request,
                       const std::u16string& title = {}, const subnet_test& t = {});

}  // namespace volm
