#pragma once

#include "meter/LoudnessMeter.h"

#include <functional>
#include <memory>

namespace kolu
{

/** How a view reaches the meter it shows: a getter that returns a shared copy of the current meter (null while
    there is none). A view calls it once per tick or paint and keeps the copy as long as it holds pointers into
    the meter, so an owner may replace its meter from another thread without freeing it under the view. */
using MeterSource = std::function<std::shared_ptr<LoudnessMeter>()>;

/** A source over an owner's own pointer, for owners that replace their meter on the message thread only: the
    copies it gives keep nothing alive. The pointer must outlive the source. [message thread] */
inline MeterSource meterSourceOf (const std::unique_ptr<LoudnessMeter>& owner)
{
    const auto* ownerPointer = &owner;
    return [ownerPointer] { return std::shared_ptr<LoudnessMeter> (ownerPointer->get(), [] (LoudnessMeter*) {}); };
}

} // namespace kolu
