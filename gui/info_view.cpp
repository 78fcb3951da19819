/*
 * Shows a device's dev_info block in seven edit fields and writes the edited fields back on OK.
 * load converts the block into an info_form kept as loaded_, which bytes_of consults so that an
 * untouched field returns its original bytes instead of a re-encoded text. The firmware field is a
 * number_edit that goes through firmware_from_text and firmware_text. confirm gathers the controls
 * into a form and replaces the whole block with what info_form_store makes of it; it checks
 * nothing.
 */
#include "gui/info_view.h"

#include <string>

#include "gui/dialog_layout.h"

namespace volm {
namespace {

// The firmware field: hexadecimal, 0 to FIRMWARE_MAX, no leading zeros.
constexpr std::uint32_t firmware_flags =
    (std::uint32_t{NUMEDIT_HEX} << NUMEDIT_TYPE_SHIFT) | NUMEDIT_HAS_MIN | NUMEDIT_HAS_MAX;

// Edit fields are about 100 dialog units wide.
constexpr int field_width = 160;

// Invalid UTF-8 sequences turn into replacement characters here, so converting the shown text back
// would not return the original bytes.
QString shown(const std::string& bytes) { return QString::fromUtf8(bytes); }

// The field's bytes: an untouched text keeps the bytes it was loaded from,
// even when they are no valid UTF-8 and could not be shown exactly.
std::string bytes_of(const QLineEdit& edit, const std::string& loaded) {
  // The comparison is against the shown form of the loaded bytes, so a field counts as untouched
  // even when its bytes could not be displayed exactly.
  if (edit.text() == shown(loaded)) return loaded;
  return edit.text().toStdString();
}

}  // namespace

info_view::info_view(dev_info& block, QWidget* parent)
    : QDialog(parent),
      block_(block),
      layout_(this),
      box_(ui_label("Device info settings")),
      box_layout_(&box_),
      oem_name_label_(ui_label("OEM name:")),
      device_name_label_(ui_label("Device name:")),
      model_label_(ui_label("Model:")),
      serial_number_label_(ui_label("Serial number:")),
      firmware_label_(ui_label("Firmware:")),
      firmware_(firmware_flags, 0.0, double{FIRMWARE_MAX}),
      firmware_date_label_(ui_label("Firmware date:")),
      sdata_label_(ui_label("SDATA:")),
      button_layout_(&button_row_),
      ok_(ui_label("OK")),
      cancel_(ui_label("Cancel")) {
  setWindowTitle(ui_label("Configure dev. info"));
  build_layout();
  name_controls();
  // The length limits match the model's field widths, so the user cannot type more characters than
  // a field holds.
  oem_name_.setMaxLength(static_cast<int>(OEM_NAME_WIDTH));
  device_name_.setMaxLength(static_cast<int>(DEVICE_NAME_WIDTH));
  model_.setMaxLength(static_cast<int>(MODEL_WIDTH));
  serial_number_.setMaxLength(static_cast<int>(SERIAL_NUMBER_WIDTH));
  firmware_date_.setMaxLength(static_cast<int>(FIRMWARE_DATE_LIMIT));
  sdata_.setMaxLength(static_cast<int>(SDATA_WIDTH));
  ok_.setDefault(true);
  connect(&ok_, &QPushButton::clicked, this, &info_view::confirm);
  connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
  load();
}

// Controls join the layouts top to bottom, which is also their tab order.
void info_view::build_layout() {
  layout_.setSizeConstraint(QLayout::SetFixedSize);
  // The row order is the top-to-bottom order of the grid and the tab order.
  const std::pair<QLabel*, QLineEdit*> rows[] = {
      {&oem_name_label_, &oem_name_}, {&device_name_label_, &device_name_},
      {&model_label_, &model_},       {&serial_number_label_, &serial_number_},
      {&firmware_label_, &firmware_}, {&firmware_date_label_, &firmware_date_},
      {&sdata_label_, &sdata_}};
  // Every field gets the same fixed width, so all seven fields line up in one column.
  for (const auto& [label, edit] : rows) edit->setFixedWidth(field_width);
  add_labelled_rows(box_layout_, rows);
  layout_.addWidget(&box_);

  lay_out_ok_cancel(button_layout_, ok_, cancel_);
  layout_.addWidget(&button_row_);
}

void info_view::name_controls() {
  oem_name_.setObjectName(QStringLiteral("oem_name"));
  device_name_.setObjectName(QStringLiteral("device_name"));
  model_.setObjectName(QStringLiteral("model"));
  serial_number_.setObjectName(QStringLiteral("serial_number"));
  firmware_.setObjectName(QStringLiteral("firmware"));
  firmware_date_.setObjectName(QStringLiteral("firmware_date"));
  sdata_.setObjectName(QStringLiteral("sdata"));
}

void info_view::load() {
  // loaded_ is kept after the controls are filled, because form_from_controls compares each field
  // with it.
  loaded_ = info_form_load(block_);
  oem_name_.setText(shown(loaded_.oem_name));
  device_name_.setText(shown(loaded_.device_name));
  model_.setText(shown(loaded_.model));
  serial_number_.setText(shown(loaded_.serial_number));
  numedit_value firmware{};
  firmware.u = firmware_from_text(loaded_.firmware);
  firmware_.set(firmware);
  firmware_date_.setText(shown(loaded_.firmware_date));
  sdata_.setText(shown(loaded_.sdata));
}

info_form info_view::form_from_controls() const {
  info_form form;
  form.oem_name = bytes_of(oem_name_, loaded_.oem_name);
  form.device_name = bytes_of(device_name_, loaded_.device_name);
  form.model = bytes_of(model_, loaded_.model);
  form.serial_number = bytes_of(serial_number_, loaded_.serial_number);
  numedit_value firmware{};
  firmware_.get(&firmware);
  // A value above the field's maximum reads as the maximum, as the field
  // itself clamps it when it is left.
  form.firmware = firmware_text(firmware.u);
  // The firmware date does not go through bytes_of; its text is always taken as UTF-8.
  form.firmware_date = firmware_date_.text().toStdString();
  form.sdata = bytes_of(sdata_, loaded_.sdata);
  return form;
}

void info_view::confirm() {
  // The whole block is replaced by what info_form_store builds from the form.
  block_ = info_form_store(form_from_controls());
  accept();
}

void info_view::set_title(const std::u16string& title) {
  set_dialog_title(*this, button_row_, title);
}

int run_info_view(QWidget* parent, dev_info& block, const std::u16string& title) {
  info_view view(block, parent);
  view.set_title(title);
  // exec blocks until OK or Cancel is pressed or the dialog is closed; only Accepted gives 1.
  return view.exec() == QDialog::Accepted ? 1 : 0;
}

}  // namespace volm
