#pragma once
// The program's subsystems, created once and kept for the program's whole life: the operation
// log, the Modbus link (which owns the serial port), the block images, the meter operations and
// the configuration run. Both front ends build one; tests and the dry run build their own with
// a port of their choosing.
#include <memory>

#include "common/CodePage.h"
#include "common/OperationLog.h"
#include "meter/BlockImages.h"
#include "meter/MeterOperations.h"
#include "modbus/ModbusLink.h"
#include "platform/SerialPort.h"
#include "run/ConfigurationRun.h"

namespace velmo {

class VelmoSystem {
 public:
  // port: the serial backend (the platform's own unless a test brings another); clock: the
  // local clock of the date and clock blocks; codePage: the ANSI code page of the documents, the
  // titles and the log.
  explicit VelmoSystem(std::unique_ptr<SerialPort> port = MakeSystemSerialPort(),
                       LocalClock clock = SystemLocalTime, const CodePage& codePage = CodePage::Ansi())
      : codePage_(codePage),
        link_(log_, std::move(port)),
        meter_(link_, images_, std::move(clock)),
        run_(log_, link_, meter_, codePage_, runWaits_) {
    log_.SetCodePage(&codePage_);
  }

  VelmoSystem(const VelmoSystem&) = delete;
  VelmoSystem& operator=(const VelmoSystem&) = delete;

  OperationLog& Log() { return log_; }
  ModbusLink& Link() { return link_; }
  BlockImages& Images() { return images_; }
  MeterOperations& Meter() { return meter_; }
  ConfigurationRun& Run() { return run_; }
  // The link's waits for the program's runs: the system's fixed defaults. Tests and the dry run
  // shorten them; the search and the series build their own from them.
  LinkWaits& RunWaits() { return runWaits_; }
  const LinkWaits& RunWaits() const { return runWaits_; }
  const CodePage& AnsiCodePage() const { return codePage_; }

 private:
  // Declared in the order they depend on each other: each is built after what it refers to.
  const CodePage& codePage_;
  OperationLog log_;
  LinkWaits runWaits_;
  ModbusLink link_;
  BlockImages images_;
  MeterOperations meter_;
  ConfigurationRun run_;
};

}  // namespace velmo
