/*
 * Builds the Assign IP dialog, copies the request's form into its controls and keeps the address
 * fields enabled only while the form allows a fixed address. form_from_controls gathers the
 * current controls into an assign_ip_form for each rule check; by_mac_ carries the one loaded
 * value that no control shows. Leaving the address field lets the model fill in a class mask. OK
 * hands the form to confirm_assign_ip, which may ask the subnet question; the dialog then closes
 * as accepted or shows the broken rule's message. The connections are made before load, so the
 * loaded checks already drive the enabling.
 */
#include "gui/assign_ip_view.h"

#include <algorithm>
#include <utility>

#include "gui/dialog_layout.h"
#include "gui/message_box.h"

namespace volm {
namespace {

// The label column of both frames is as wide as the widest label, so the
// fields of the two frames line up.
void align_labels(std::initializer_list<QLabel*> labels) {
  int width = 0;
  // Takes the widest size hint of the given labels, so every label column is at least that wide.
  for (QLabel* label : labels) width = std::max(width, label->sizeHint().width());
  for (QLabel* label : labels) label->setMinimumWidth(width);
}

}  // namespace

assign_ip_view::assign_ip_view(assign_ip_request& request, QWidget* parent, subnet_test on_subnet)
    : QDialog(parent),
      request_(request),
      on_subnet_(std::move(on_subnet)),
      layout_(this),
      automatic_(ui_label("Obtain an IP address automatically")),
      fixed_layout_(&fixed_box_),
      fixed_(ui_label("Use following IP address:")),
      address_label_(ui_label("IP address:")),
      mask_label_(ui_label("Subnet mask:")),
      gateway_label_(ui_label("Default gateway:")),
      mac_box_(ui_label("MAC address")),
      mac_layout_(&mac_box_),
      mac_label_(ui_label("Used MAC address:")),
      choice_(this),
      button_layout_(&button_row_),
      ok_(ui_label("OK")),
      cancel_(ui_label("Cancel")) {
  setWindowTitle(ui_label("Assign IP"));
  build_layout();
  name_controls();
  // In one exclusive group, only one of the two radio buttons can be checked at a time.
  choice_.addButton(&automatic_);
  choice_.addButton(&fixed_);
  mac_.setMaxLength(static_cast<int>(MAC_EDIT_LIMIT));
  ok_.setDefault(true);

  // Only the automatic button is connected: checking the fixed button unchecks it, so its toggled
  // signal covers both choices.
  connect(&automatic_, &QRadioButton::toggled, this, &assign_ip_view::apply_enabling);
  connect(&address_, &ip_address_edit::focus_left, this, &assign_ip_view::address_left);
  connect(&ok_, &QPushButton::clicked, this, &assign_ip_view::confirm);
  connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
  load();
}

// Controls join the layouts top to bottom, which is also their tab order.
void assign_ip_view::build_layout() {
  layout_.setSizeConstraint(QLayout::SetFixedSize);
  layout_.addWidget(&automatic_);

  fixed_layout_.addWidget(&fixed_, 0, 0, 1, 2);
  fixed_layout_.addWidget(&address_label_, 1, 0);
  fixed_layout_.addWidget(&address_, 1, 1);
  fixed_layout_.addWidget(&mask_label_, 2, 0);
  fixed_layout_.addWidget(&mask_, 2, 1);
  fixed_layout_.addWidget(&gateway_label_, 3, 0);
  fixed_layout_.addWidget(&gateway_, 3, 1);
  layout_.addWidget(&fixed_box_);

  mac_layout_.addWidget(&mac_label_, 0, 0);
  mac_layout_.addWidget(&mac_, 0, 1);
  layout_.addWidget(&mac_box_);

  // The MAC text field is as wide as the address fields above it.
  mac_.setFixedWidth(address_.sizeHint().width());
  align_labels({&address_label_, &mask_label_, &gateway_label_, &mac_label_});

  lay_out_ok_cancel(button_layout_, ok_, cancel_);
  layout_.addWidget(&button_row_);
}

void assign_ip_view::name_controls() {
  automatic_.setObjectName(QStringLiteral("auto"));
  fixed_.setObjectName(QStringLiteral("fixed"));
  address_.setObjectName(QStringLiteral("address"));
  mask_.setObjectName(QStringLiteral("mask"));
  gateway_.setObjectName(QStringLiteral("gateway"));
  mac_.setObjectName(QStringLiteral("mac"));
}

void assign_ip_view::load() {
  assign_ip_form form = assign_ip_form_load(request_);
  // No control shows by_mac, so it is kept here and written back into every gathered form.
  by_mac_ = form.by_mac;
  automatic_.setChecked(form.automatic);
  fixed_.setChecked(!form.automatic);
  address_.set_text(form.address);
  mask_.set_text(form.mask);
  gateway_.set_text(form.gateway);
  mac_.setText(QString::fromStdString(form.mac_text));
  // Whether the MAC field may be edited is decided once, from the loaded form.
  mac_.setEnabled(mac_field_enabled(form));
  apply_enabling();
}

void assign_ip_view::apply_enabling() {
  // The model decides from the whole current form, not from the radio button alone.
  bool enabled = fixed_fields_enabled(form_from_controls());
  for (QWidget* w : std::initializer_list<QWidget*>{&address_label_, &address_, &mask_label_,
                                                    &mask_, &gateway_label_, &gateway_}) {
    w->setEnabled(enabled);
  }
}

assign_ip_form assign_ip_view::form_from_controls() const {
  assign_ip_form form;
  form.automatic = automatic_.isChecked();
  form.address = address_.text();
  form.mask = mask_.text();
  form.gateway = gateway_.text();
  form.mac_text = mac_.text().toStdString();
  form.by_mac = by_mac_;
  return form;
}

void assign_ip_view::address_left() {
  assign_ip_form form = form_from_controls();
  std::string before = form.mask;
  fill_mask_by_class(form);
  // The mask field is rewritten only when fill_mask_by_class changed the mask, so a mask the user
  // entered stays untouched.
  if (form.mask != before) mask_.set_text(form.mask);
}

void assign_ip_view::confirm() {
  // A question counts as accepted only when its message box returns OK; any other answer declines
  // it.
  auto ask = [this](const shell_message& question) {
    return show_message_box(this, question) == box_answer::ok;
  };
  // The model checks the rules, may ask through ask and on_subnet_, and stores into request_ when
  // it returns ok.
  assign_ip_check check = confirm_assign_ip(form_from_controls(), &request_, ask, on_subnet_);
  if (check == assign_ip_check::ok) {
    // Closes the dialog with QDialog::Accepted, which run_assign_ip_view turns into 1.
    accept();
    return;
  }
  // A broken rule says which; a declined question returns quietly.
  if (std::optional<shell_message> message = assign_ip_check_message(check)) {
    show_message_box(this, *message);
  }
}

void assign_ip_view::set_title(const std::u16string& title) {
  // An empty title keeps "Assign IP"; otherwise button_row_ is widened so the title fits.
  set_dialog_title(*this, button_row_, title);
}

int run_assign_ip_view(QWidget* parent, assign_ip_request& request, const std::u16string& title,
                       const subnet_test& t) {
  assign_ip_view view(request, parent, t);
  view.set_title(title);
  // exec blocks until OK is accepted or the dialog is rejected or closed.
  return view.exec() == QDialog::Accepted ? 1 : 0;
}

}  // namespace volm
