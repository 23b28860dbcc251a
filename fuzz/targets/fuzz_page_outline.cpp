// The quick outline of a page of rows (element count and last element, read without parsing the
// rows) against the full parse: wherever the full parse reads an array, both must agree.

#include "platform/backend/json_body.h"
#include "fuzz_support.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = PFuzz::bytes(data, size);
    const std::optional<PJsonBody::ArrayOutline> outline = PJsonBody::outlineArray(text);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray())
        return 0;
    const QJsonArray rows = document.array();
    if (!outline || outline->count != rows.size())
        PFuzz::fail("the outline counts other elements than the parse", text);
    if (!rows.isEmpty() && PJsonBody::tryParse(outline->last.toByteArray()) != std::optional(rows.last()))
        PFuzz::fail("the outline's last element differs from the parse's", outline->last.toByteArray());
    return 0;
}
