/*
 * Tells what an open document holds by testing its dynamic type at the call, so the answer changes
 * once a loadable document has loaded.
 */
#include "quobit/session/document_content.h"

#include "quobit/session/loadable_document.h"

namespace quobit {

loadable_document* loadable_of(document* doc)
{
    return dynamic_cast<loadable_document*>(doc);
}

document* content_of(document* doc)
{
    if (loadable_document* loadable = loadable_of(doc))
        return loadable->get_loaded_document();
    return doc;
}

const document* content_of(const document* doc)
{
    return content_of(const_cast<document*>(doc));
}

} // namespace quobit
