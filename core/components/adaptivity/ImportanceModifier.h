#pragma once
// Something that multiplies its own per-pixel factors into an engine's importance map and tells
// the map when those factors change. The map registers a weak reference to its change callback
// with every modifier it is given (ImportanceMap::addModifier); the modifier calls the callbacks
// that still live through notifyObservers.
//
// Thread rules: apply runs on the thread that rebuilds the map; the callbacks only raise a flag
// and may run on any thread. The observer list is changed only while the engine is set up.

#include "base/common/Function.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/common/Stack.h"
#include "base/geometry/Bitmap.h"
#include "core/api/PixelRect.h"

namespace Velmix {

namespace Abstract {

class ImportanceModifier : public Noncopyable, public Polymorphic {
public:
    using Observer = Function<void()>;

    /// Multiplies this object's factors into importanceMap, a bitmap of the render region (pixel
    /// (x, y) of the region at bitmap (x, y)); false when nothing was applied.
    virtual bool apply(const PixelRect& region, Bitmap<float, 1>& importanceMap) = 0;

    /// Stores a weak reference in the list: it replaces the first expired one, else it is
    /// appended.
    static void addObserver(Stack<WeakPtr<Observer>>& list, const WeakPtr<Observer>& reference);
    /// Calls every callback of the list that still lives, in order; dead references are skipped
    /// and stay.
    static void notifyObservers(const Stack<WeakPtr<Observer>>& list);

    Stack<WeakPtr<Observer>> observers;
};

inline void ImportanceModifier::addObserver(Stack<WeakPtr<Observer>>& list, const WeakPtr<Observer>& reference) {
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].isExpired()) {
            list[i] = reference;
            return;
        }
    }
    list.push(reference);
}

inline void ImportanceModifier::notifyObservers(const Stack<WeakPtr<Observer>>& list) {
    for (int i = 0; i < list.size(); ++i) {
        if (const SharedPtr<Observer> callback = list[i].lock()) {
            (*callback)();
        }
    }
}

} // namespace Abstract
} // namespace Velmix
