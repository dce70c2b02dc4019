// A SOCKS proxy's answers to each kind of negotiation, in any pieces.

#include "fuzzinput.h"
#include "net/socksnegotiation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    // The first byte sets the request. Its value mod 3 picks SOCKS 4, 4A or 5, mask 4 picks a host
    // name over a dotted address, and mask 8 turns on authentication. For example, 13 gives 4A, a
    // name and authentication.
    const uint8_t options = in.Byte();
    TSocksNegotiation::TRequest request;
    request.Level = options % 3 == 0 ? "4" : options % 3 == 1 ? "4A" : "5";
    request.Addr = options & 4 ? "radio.example" : "127.0.0.1";
    request.Port = 8000;
    request.IPv4 = 0x7F000001;
    request.Authenticate = options & 8;
    request.Usercode = "user";
    request.Password = "secret";
    TSocksNegotiation socks(request);
    (void)socks.Start();
    // Feeding stops at the first answer that needs no more bytes.
    for (QByteArrayView chunk = in.Chunk(); !chunk.isEmpty(); chunk = in.Chunk())
        if (socks.Feed(chunk).Status != TSocksNegotiation::TStatus::NeedMore)
            break;
    return 0;
}
