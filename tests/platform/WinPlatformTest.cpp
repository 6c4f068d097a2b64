// What only the Windows files of the platform layer do: the registry's port list, the system's
// code pages, the device names of serial ports.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AnsiCodePage.h"
#include "platform/PortList.h"
#include "platform/SerialPort.h"
#include "platform/SystemErrorText.h"
#include "platform/win/RegistryPorts.h"
#include "tests/support/Environment.h"

namespace velmo {
namespace {

// A serial device map of our own under the user's hive, removed at the end.
class RegistryKey {
 public:
  RegistryKey() {
    path_ = L"Software\\VelmoConfiguratorTest\\SERIALCOMM-" + std::to_wstring(GetCurrentProcessId());
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelmoConfiguratorTest");
  }
  void Set(const wchar_t* name, const std::wstring& data) {
    RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
  HKEY Get() const { return key_; }

 private:
  std::wstring path_;
  HKEY key_ = nullptr;
};

TEST(WinPlatform, PortListFromTheRegistryInNaturalOrderWithoutBluetooth) {
  RegistryKey key;
  ASSERT_NE(key.Get(), nullptr);
  EXPECT_TRUE(ComPortsInKey(key.Get()).empty());
  key.Set(L"\\Device\\Serial0", L"COM10");
  key.Set(L"\\Device\\Serial1", L"COM2");
  key.Set(L"\\Device\\BthModem0", L"COM7");  // a Bluetooth modem, even with an ordinary name
  key.Set(L"\\Device\\VCP0", L"COM3");
  key.Set(L"\\Device\\Serial2", L"COM1");
  EXPECT_EQ(ComPortsInKey(key.Get()), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM10"}));
}

TEST(WinPlatform, SingleByteCodePagesBySystemNumber) {
  struct Row {
    const char* name;
    unsigned char byte;
    char32_t character;
  };
  const Row rows[] = {
      {"CP1251", 0xDF, U'Я'}, {"1251", 0xB9, U'№'},   {"windows-1251", 0x88, U'€'},
      {"KOI8-R", 0xF1, U'Я'}, {"CP866", 0x9F, U'Я'},  {"ISO-8859-5", 0xCF, U'Я'},
      {"CP1252", 0x80, U'€'}, {"CP1251", 0x41, U'A'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SingleByteTable table = LoadSingleByteTable(row.name);
    EXPECT_TRUE(table.defined[row.byte]);
    EXPECT_EQ(table.characters[row.byte], row.character);
  }
  // The one hole of Windows-1251: undefined, or (as Windows has it) the character of its own
  // number; either way the byte goes through text and back as it is.
  const SingleByteTable cp1251 = LoadSingleByteTable("CP1251");
  EXPECT_TRUE(!cp1251.defined[0x98] || cp1251.characters[0x98] == 0x98);
  for (const char* name : {"UTF-8", "CP65001", "CP936", "NO-SUCH-CODEPAGE", "", "CP", "99999999"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(LoadSingleByteTable(name), std::runtime_error);
  }
}

TEST(WinPlatform, AnsiCodePageIsTheSystemsUnlessTheVariableSaysOtherwise) {
  {
    testing::ScopedEnv unset("VELMO_ANSI_CODEPAGE", std::nullopt);
    EXPECT_EQ(ConfiguredAnsiCodePage(), "CP" + std::to_string(GetACP()));
  }
  testing::ScopedEnv set("VELMO_ANSI_CODEPAGE", "KOI8-R");
  EXPECT_EQ(ConfiguredAnsiCodePage(), "KOI8-R");
}

// The ports with what is behind them: the same names in the same order, whether or not the
// system names any adapter (Wine names none).
TEST(WinPlatform, DescribedPortsAreThePortList) {
  std::vector<std::string> names;
  for (const PortEntry& entry : DescribeComPorts()) names.push_back(entry.name);
  EXPECT_EQ(names, GetComPorts());
}

TEST(WinPlatform, SerialPortNamesThatAreNoPortFailToOpen) {
  const std::unique_ptr<SerialPort> port = MakeSystemSerialPort();
  for (const char* name : {"", "COM250", "..\\COM1", "C:\\Windows\\win.ini", "COM1/x", "\\\\.\\COM251"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(port->Open(SerialLineSettings{name, 19200, 0, true}), SerialPort::OpenOutcome::OpenFailed);
    EXPECT_FALSE(port->IsOpen());
  }
}

// The errors a handle whose adapter was pulled out gets are the operator's to read: the system's
// own texts, in the user's language (Russian on a Russian Windows, and under Wine in its Russian
// locale), never an empty pair of parentheses.
TEST(WinPlatform, TheErrorsOfAVanishedPortReadInTheUsersLanguage) {
  const bool russian = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
  for (const DWORD error : {ERROR_NOT_READY, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE, ERROR_OPERATION_ABORTED,
                            ERROR_DEVICE_NOT_CONNECTED, ERROR_DEVICE_REMOVED}) {
    SCOPED_TRACE(error);
    const std::string text = SystemErrorMessage(static_cast<int>(error));
    EXPECT_FALSE(text.empty());
    // Cyrillic letters are two bytes in UTF-8, the first of them 0xD0 or 0xD1.
    const bool cyrillic = text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
    if (russian) {
      EXPECT_TRUE(cyrillic) << text;
    }
  }
}

}  // namespace
}  // namespace velmo
