#pragma once

#include "quobit/documents/document.h"

namespace quobit {

class loadable_document;

// What an open document holds, asked in one place. An open document is either
// its content itself (a file, an AI document) or a loadable document that
// holds its content once loaded; callers ask here what the content is instead
// of telling the kinds of document apart each time.

// The loadable document that `doc` is; null for a document that had its
// content from the start (and for null).
loadable_document* loadable_of(document* doc);

// The document itself, or the one a loadable document has loaded (null while
// it loads or after its loading failed).
document* content_of(document* doc);
const document* content_of(const document* doc);

// The content as a `Kind` (an AI document, a file, a cloud document); null for
// another kind and while nothing is loaded.
template <class Kind>
Kind* content_as(document* doc)
{
    return dynamic_cast<Kind*>(content_of(doc));
}

template <class Kind>
const Kind* content_as(const document* doc)
{
    return dynamic_cast<const Kind*>(content_of(doc));
}

} // namespace quobit
