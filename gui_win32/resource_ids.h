// Resource and control ids of the Windows program: the dialog templates of
// volmcfg.rc and the code that drives them share these numbers.
#pragma once

// Dialog templates.
#define IDD_MAIN 101
#define IDD_ASSIGN_IP 111
#define IDD_SERIAL 112
#define IDD_INFO 113

// Icons: the program and the four toolbar images.
#define IDI_PROGRAM 32
#define IDI_SEARCH 41
#define IDI_ASSIGN_IP 42
#define IDI_BAUDRATE 43
#define IDI_OPEN_WEB 44

// Main window.
#define IDC_OVERVIEW 111
#define IDC_DEVICE_LIST 201
#define IDC_PANE 171
#define IDC_TOOLBAR 400
#define IDC_STATUS 401
#define IDC_FILTER 402
// Ctrl+F: to the filter field.
#define IDA_FIND_FILTER 403

// Assign IP.
#define IDC_AUTOMATIC 13
#define IDC_FIXED 14
#define IDC_ADDRESS_LABEL 15
#define IDC_MASK_LABEL 16
#define IDC_GATEWAY_LABEL 17
#define IDC_MAC_LABEL 18
#define IDC_ADDRESS 25
#define IDC_MASK 26
#define IDC_GATEWAY 27
#define IDC_MAC 28
#define IDC_FIXED_FRAME 1001
#define IDC_MAC_FRAME 1002

// Serial configuration.
#define IDC_BAUD 21
#define IDC_DATA_BITS 22
#define IDC_PARITY 23
#define IDC_STOP_BITS 24
#define IDC_SERIAL_FRAME 1011
#define IDC_BAUD_LABEL 1012
#define IDC_DATA_BITS_LABEL 1013
#define IDC_PARITY_LABEL 1014
#define IDC_STOP_BITS_LABEL 1015

// Device info.
#define IDC_OEM_NAME 31
#define IDC_DEVICE_NAME 32
#define IDC_MODEL 33
#define IDC_SERIAL_NUMBER 34
#define IDC_FIRMWARE 35
#define IDC_FIRMWARE_DATE 36
#define IDC_SDATA 37
#define IDC_INFO_FRAME 1021
#define IDC_OEM_NAME_LABEL 1031
#define IDC_DEVICE_NAME_LABEL 1032
#define IDC_MODEL_LABEL 1033
#define IDC_SERIAL_NUMBER_LABEL 1034
#define IDC_FIRMWARE_LABEL 1035
#define IDC_FIRMWARE_DATE_LABEL 1036
#define IDC_SDATA_LABEL 1037

// The manifest (common controls 6, per-monitor DPI awareness).
#define IDR_MANIFEST 1
