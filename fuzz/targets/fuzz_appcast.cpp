// The update feed: any bytes either read as items or are refused with PFormatException.

#include "fuzz_support.h"
#include "platform/updater/appcast_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const QList<PAppcastItem> items = PAppcastParser::parse(PFuzz::bytes(data, size));
        for (const PAppcastItem &item : items) {
            if (item.version.size() > PAppcastParser::maxVersionLength
                || item.shortVersionString.size() > PAppcastParser::maxVersionLength)
                PFuzz::fail("an item with an over-long version was kept", item.version.toUtf8());
        }
    } catch (const PFormatException &) {
    }
    return 0;
}
