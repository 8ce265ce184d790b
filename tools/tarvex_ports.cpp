// Prints the serial ports Tarvex searches for a meter, one per line, in search order.
#include <cstdio>

#include "meter/portlist.h"

int main() {
    std::vector<std::string> ports;
    ListSerialPorts(ports);
    for (const std::string& port : ports) std::printf("%s\n", port.c_str());
    return 0;
}
