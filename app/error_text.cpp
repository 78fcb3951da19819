/*
 * Maps platform result codes to short translated texts and appends them to an operation's own
 * failure sentence. A code without a case gives an empty text, which failure_with_code treats as
 * nothing to add.
 */
#include "app/error_text.h"

#include "platform/result_codes.h"
#include "support/translate.h"

namespace volm {

std::u16string error_text(int code) {
  switch (code) {
    // These three file-open codes all read as a failed connection.
    case RC_FILE_NOT_FOUND:
    case RC_OPEN_FAILED:
    case RC_FILE_INVALID:
      return tr_text("Connection failed.", u"Connection failed.");
    case RC_ACCESS_DENIED:
      return tr_text("Access denied.", u"Access denied.");
    case RC_INVALID_HANDLE:
      return tr_text("Invalid handle.", u"Invalid handle.");
    case RC_INVALID_DATA:
      return tr_text("Invalid data.", u"Invalid data.");
    case RC_OUTOFMEMORY:
      return tr_text("Out of memory.", u"Out of memory.");
    case RC_WRITE_FAULT:
      return tr_text("Write failed.", u"Write failed.");
    case RC_INVALID_PARAMETER:
      return tr_text("Invalid parameter.", u"Invalid parameter.");
    case RC_BUFFER_OVERFLOW:
      return tr_text("Buffer overflow.", u"Buffer overflow.");
    case RC_INVALID_LEVEL:
      return tr_text("Invalid mode.", u"Invalid mode.");
    case RC_BUSY:
      return tr_text("Device is in use or busy.", u"Device is in use or busy.");
    case RC_FILENAME_EXCED_RANGE:
      return tr_text("Invalid range.", u"Invalid range.");
    case RC_IO_PENDING:
      return tr_text("Operation pending.", u"Operation pending.");
    case RC_TIMEOUT:
      return tr_text("Timeout.", u"Timeout.");
    case RC_INVALID_OPERATION:
      return tr_text("Operation failed.", u"Operation failed.");
    // Codes without a case, 0 among them, give an empty text.
    default:
      return std::u16string();
  }
}

std::u16string failure_with_code(const std::u16string& sentence, int code) {
  const std::u16string text = error_text(code);
  // Without a code text the sentence stands alone, with no trailing blank. Otherwise the result
  // reads, for example, "Operation failed. Timeout."
  return text.empty() ? sentence : sentence + u" " + text;
}

}  // namespace volm
