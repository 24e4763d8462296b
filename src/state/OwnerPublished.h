// A published value that only its owner may assign; everyone else reads and observes it (the
// settings store's word counters). Main thread.
#pragma once

#include "base/Published.h"

namespace veln {

template <typename T, typename Owner>
class OwnerPublished : public Published<T> {
public:
    using Published<T>::Published;

private:
    friend Owner;
    using Published<T>::set;
    using Published<T>::operator=;
};

} // namespace veln
