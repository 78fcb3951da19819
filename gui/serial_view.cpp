/*
 * Builds the serial dialog from member widgets, fills the four lists from the model's choices, and
 * hands the selections back to confirm_serial on OK. The baud entries depend on the record's
 * marker, which load keeps in marker_ and form_from_controls puts back into the form. Only an ok
 * check closes the dialog with Accepted; any other result shows the model's message, if there is
 * one, and leaves the dialog open.
 */
#include "gui/serial_view.h"

#include <optional>

#include "gui/dialog_layout.h"
#include "gui/message_box.h"

namespace volm {
namespace {

// The lists are about 80 dialog units wide, the buttons about 60.
constexpr int list_width = 120;

void fill(QComboBox& list, const std::vector<std::u16string>& entries) {
  for (const std::u16string& entry : entries) list.addItem(QString::fromStdU16String(entry));
}

}  // namespace

// Members are constructed in declaration order, so box_ exists before box_layout_ takes its
// address, and button_row_ exists before button_layout_.
serial_view::serial_view(serial_settings& record, QWidget* parent)
    : QDialog(parent),
      record_(record),
      layout_(this),
      box_(ui_label("Serial settings")),
      box_layout_(&box_),
      baud_label_(ui_label("Baudrate:")),
      data_bits_label_(ui_label("Databits:")),
      parity_label_(ui_label("Parity:")),
      stop_bits_label_(ui_label("Stopbits:")),
      button_layout_(&button_row_),
      ok_(ui_label("OK")),
      cancel_(ui_label("Cancel")) {
  setWindowTitle(ui_label("Serial configuration"));
  build_layout();
  name_controls();
  ok_.setDefault(true);
  connect(&ok_, &QPushButton::clicked, this, &serial_view::confirm);
  connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
  load();
}

// Controls join the layouts top to bottom, which is also their tab order.
void serial_view::build_layout() {
  // The dialog takes the layout's size hint and cannot be resized.
  layout_.setSizeConstraint(QLayout::SetFixedSize);
  const std::pair<QLabel*, QComboBox*> rows[] = {{&baud_label_, &baud_},
                                                 {&data_bits_label_, &data_bits_},
                                                 {&parity_label_, &parity_},
                                                 {&stop_bits_label_, &stop_bits_}};
  for (const auto& [label, list] : rows) list->setMinimumWidth(list_width);
  add_labelled_rows(box_layout_, rows);
  layout_.addWidget(&box_);

  lay_out_ok_cancel(button_layout_, ok_, cancel_);
  layout_.addWidget(&button_row_);
}

void serial_view::name_controls() {
  baud_.setObjectName(QStringLiteral("baud"));
  data_bits_.setObjectName(QStringLiteral("data_bits"));
  parity_.setObjectName(QStringLiteral("parity"));
  stop_bits_.setObjectName(QStringLiteral("stop_bits"));
}

void serial_view::load() {
  serial_form form = serial_form_load(record_);
  marker_ = form.marker;
  for (const baud_choice& choice : baud_choices(form.marker)) {
    // Each baud entry also carries choice.index as its item data; the form itself uses the list
    // position.
    baud_.addItem(QString::fromStdU16String(choice.text), choice.index);
  }
  fill(data_bits_, data_bits_choices());
  fill(parity_, parity_choices());
  fill(stop_bits_, stop_bits_choices());
  // The indices are set only after the lists are filled, so each one refers to an existing entry.
  baud_.setCurrentIndex(form.baud);
  data_bits_.setCurrentIndex(form.data_bits);
  parity_.setCurrentIndex(form.parity);
  stop_bits_.setCurrentIndex(form.stop_bits);

  // Enabling is computed only here, from the loaded form. No selection change recomputes it.
  bool format_enabled = format_lists_enabled(form);
  data_bits_.setEnabled(format_enabled);
  parity_.setEnabled(format_enabled);
  stop_bits_.setEnabled(format_enabled);
}

serial_form serial_view::form_from_controls() const {
  serial_form form;
  // The marker has no control, so the value read at load is carried back into the form.
  form.marker = marker_;
  form.baud = baud_.currentIndex();  // -1 is NO_SELECTION
  form.data_bits = data_bits_.currentIndex();
  form.parity = parity_.currentIndex();
  form.stop_bits = stop_bits_.currentIndex();
  return form;
}

void serial_view::confirm() {
  // The model writes the record only when it returns ok.
  serial_check check = confirm_serial(form_from_controls(), &record_);
  if (check == serial_check::ok) {
    accept();
    return;
  }
  // A check without a message closes nothing and shows nothing.
  if (std::optional<shell_message> message = serial_check_message(check)) {
    show_message_box(this, *message);
  }
}

void serial_view::set_title(const std::u16string& title) {
  set_dialog_title(*this, button_row_, title);
}

int run_serial_view(QWidget* parent, serial_settings& record, const std::u16string& title) {
  serial_view view(record, parent);
  view.set_title(title);
  // exec runs its own event loop until confirm accepts or the dialog is rejected.
  return view.exec() == QDialog::Accepted ? 1 : 0;
}

}  // namespace volm
