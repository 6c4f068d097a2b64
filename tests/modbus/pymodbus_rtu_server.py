#!/usr/bin/python3
"""An independent Modbus RTU server for the link's tests.

pymodbus's RTU framer, request decoder, request handlers and register store answer the link;
only the transport is a plain pyserial loop, because pymodbus's own serial server needs
serial_asyncio, which Debian ships as a separate package. The handling mirrors pymodbus's
request handler: execute the request on the unit's context, copy the ids, build the frame.

Holding registers 0..2999, numbered as on the wire (zero_mode), preloaded with:
  100 = 0x1234, 101 = 0xABCD, 1800 = 0x0133
Every write is dumped to the state file as JSON {"register": value, ...} (non-zero registers).
The ready file is created once the port is open.
"""
import argparse
import json
import os

import serial
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.factory import ServerDecoder
from pymodbus.transaction import ModbusRtuFramer


class DumpingBlock(ModbusSequentialDataBlock):
    def __init__(self, address, values, state_file):
        super().__init__(address, values)
        self.state_file = state_file

    def setValues(self, address, values):  # noqa: N802 (pymodbus's name)
        super().setValues(address, values)
        state = {str(self.address + i): v for i, v in enumerate(self.values) if v}
        with open(self.state_file + ".tmp", "w", encoding="ascii") as out:
            json.dump(state, out)
        os.replace(self.state_file + ".tmp", self.state_file)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", required=True)
    parser.add_argument("--baud", type=int, default=19200)
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("--state", required=True)
    parser.add_argument("--ready", required=True)
    args = parser.parse_args()

    values = [0] * 3000
    values[100], values[101], values[1800] = 0x1234, 0xABCD, 0x0133
    block = DumpingBlock(0, values, args.state)
    context = ModbusServerContext(slaves={args.unit: ModbusSlaveContext(hr=block, zero_mode=True)}, single=False)
    framer = ModbusRtuFramer(ServerDecoder())
    port = serial.Serial(args.port, args.baud, timeout=0.01)

    def respond(request):
        response = request.execute(context[request.unit_id])
        response.transaction_id = request.transaction_id
        response.unit_id = request.unit_id
        port.write(framer.buildPacket(response))

    with open(args.ready, "w", encoding="ascii"):
        pass
    while True:
        data = port.read(512)
        if data:
            framer.processIncomingPacket(data, respond, unit=[args.unit], single=False)


if __name__ == "__main__":
    main()
