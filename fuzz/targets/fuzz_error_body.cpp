// Error answers of the backend: any body with any status becomes an error with a readable message.

#include "fuzz_support.h"
#include "platform/backend/rest_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    PHttpResponse response;
    response.statusCode = 400 + (data[0] % 200);
    response.body = PFuzz::bytes(data + 1, size - 1);
    const PPostgrestException error = PRestClient::errorFor(response, QByteArrayLiteral("GET"));
    if (error.toText().isEmpty() || error.what() == nullptr)
        PFuzz::fail("an error without a text", response.body);
    return 0;
}
