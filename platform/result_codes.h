// Result codes used across the program. 0 is success; every other value is
// the Windows system error number of the same meaning, which is the
// vocabulary the units, the program and its scripts share on every platform.
#pragma once

namespace volm {

inline constexpr int RC_SUCCESS = 0;
inline constexpr int RC_FILE_NOT_FOUND = 2;          // "Connection failed."
inline constexpr int RC_ACCESS_DENIED = 5;           // "Access denied."
inline constexpr int RC_INVALID_HANDLE = 6;          // "Invalid handle."
inline constexpr int RC_INVALID_DATA = 13;           // "Invalid data."
inline constexpr int RC_OUTOFMEMORY = 14;            // "Out of memory."
inline constexpr int RC_WRITE_FAULT = 29;            // "Write failed."
inline constexpr int RC_INVALID_PARAMETER = 87;      // "Invalid parameter."
inline constexpr int RC_OPEN_FAILED = 110;           // "Connection failed."
inline constexpr int RC_BUFFER_OVERFLOW = 111;       // "Buffer overflow."
inline constexpr int RC_INVALID_LEVEL = 124;         // "Invalid mode."
inline constexpr int RC_BUSY = 170;                  // "Device is in use or busy."
inline constexpr int RC_FILENAME_EXCED_RANGE = 206;  // "Invalid range."
inline constexpr int RC_IO_PENDING = 997;            // "Operation pending."
inline constexpr int RC_FILE_INVALID = 1006;         // "Connection failed."
inline constexpr int RC_OPERATION_ABORTED = 995;
inline constexpr int RC_NOT_CONNECTED = 1229;      // connection closed or never made
inline constexpr int RC_TIMEOUT = 1460;            // "Timeout."
inline constexpr int RC_INVALID_OPERATION = 4317;  // "Operation failed."

// Sockets layer numbers the transports pass through unchanged.
inline constexpr int RC_WSA_WOULDBLOCK = 10035;
inline constexpr int RC_WSA_CONNRESET = 10054;
inline constexpr int RC_WSA_TIMEDOUT = 10060;
inline constexpr int RC_WSA_CONNREFUSED = 10061;

}  // namespace volm
