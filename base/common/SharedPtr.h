#pragma once
// Shared and weak pointers over a control block with two atomic counts: strong references, and
// total references (strong plus weak). The object dies when the strong count reaches 0, the block
// when the total count does.
//
// Thread rules: different SharedPtr / WeakPtr objects sharing one block may be copied, locked and
// released on different threads at the same time; one pointer object is not safe for concurrent
// modification.

#include "base/common/Memory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Velmix {

template <typename T>
class SharedPtr;
template <typename T>
class WeakPtr;
template <typename T>
class EnableSharedFromThis;

namespace Detail {

class ControlBlockBase : public Polymorphic {
public:
    ControlBlockBase() noexcept = default;
    ControlBlockBase(const ControlBlockBase&) = delete;
    ControlBlockBase& operator=(const ControlBlockBase&) = delete;

    /// Ends the managed object's life without freeing the block.
    virtual void destroyObject() noexcept = 0;
    /// Frees the block.
    virtual void deleteBlock() noexcept = 0;
    /// Address of the managed object (null once destroyed).
    virtual void* getObject() noexcept = 0;

    void addStrong() noexcept {
        m_strong.fetch_add(1);
        m_total.fetch_add(1);
    }
    void addWeak() noexcept { m_total.fetch_add(1); }

    void releaseStrong() noexcept {
        if (m_strong.fetch_sub(1) == 1) {
            destroyObject();
        }
        releaseWeak();
    }

    void releaseWeak() noexcept {
        if (m_total.fetch_sub(1) == 1) {
            deleteBlock();
        }
    }

    /// Takes a strong reference unless the object is already gone.
    bool tryAddStrong() noexcept {
        std::int32_t seen = m_strong.load();
        while (seen != 0) {
            if (m_strong.compare_exchange_weak(seen, seen + 1)) {
                m_total.fetch_add(1);
                return true;
            }
        }
        return false;
    }

    std::int32_t strongCount() const noexcept { return m_strong.load(); }
    std::int32_t totalCount() const noexcept { return m_total.load(); }

protected:
    std::atomic<std::int32_t> m_strong{1};
    std::atomic<std::int32_t> m_total{1};
};

/// Deletes through the (virtual) destructor.
struct DefaultDeleter {
    template <typename T>
    void operator()(T* object) const noexcept {
        static_assert(sizeof(T) > 0, "cannot delete an incomplete type");
        delete object;
    }
};

/// Block of makeShared: the object lives inline after the counts, in the same allocation.
template <typename T, typename Deleter = DefaultDeleter, int Inline = 1>
class CompositeControlBlock final : public ControlBlockBase {
public:
    template <typename... Args>
    explicit CompositeControlBlock(Args&&... args) {
        new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }

    T* object() noexcept { return std::launder(reinterpret_cast<T*>(m_storage)); }

    void destroyObject() noexcept override { object()->~T(); }
    void deleteBlock() noexcept override { delete this; }
    void* getObject() noexcept override { return strongCount() > 0 ? object() : nullptr; }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

/// Block for an object allocated separately and adopted by a SharedPtr.
template <typename T, typename Deleter = DefaultDeleter>
class PointerControlBlock final : public ControlBlockBase {
public:
    PointerControlBlock(T* object, Deleter deleter) noexcept : m_object(object), m_deleter(std::move(deleter)) {}

    void destroyObject() noexcept override {
        T* object = m_object;
        m_object = nullptr;
        m_deleter(object);
    }
    void deleteBlock() noexcept override { delete this; }
    void* getObject() noexcept override { return m_object; }

private:
    T* m_object;
    Deleter m_deleter;
};

template <typename T, typename = void>
struct HasSharedFromThis : std::false_type {};
template <typename T>
struct HasSharedFromThis<T, std::void_t<typename T::SharedFromThisType>>
    : std::is_base_of<EnableSharedFromThis<typename T::SharedFromThisType>, T> {};

} // namespace Detail

template <typename T>
class SharedPtr {
public:
    using ElementType = T;

    constexpr SharedPtr() noexcept = default;
    constexpr SharedPtr(std::nullptr_t) noexcept {}

    /// Adopts an object allocated with new (or for the deleter). On failure to allocate the block
    /// the object is deleted and std::bad_alloc passes on.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    explicit SharedPtr(U* object) : SharedPtr(object, Detail::DefaultDeleter()) {}

    template <typename U, typename Deleter, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(U* object, Deleter deleter) {
        if (!object) {
            return;
        }
        Detail::ControlBlockBase* block;
        try {
            block = new Detail::PointerControlBlock<U, Deleter>(object, deleter);
        } catch (...) {
            deleter(object);
            throw;
        }
        m_object = object;
        m_block = block;
        attachSharedFromThis(object);
    }

    SharedPtr(const SharedPtr& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        if (m_block) {
            m_block->addStrong();
        }
    }

    SharedPtr(SharedPtr&& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        other.m_object = nullptr;
        other.m_block = nullptr;
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(const SharedPtr<U>& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        if (m_block) {
            m_block->addStrong();
        }
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(SharedPtr<U>&& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        other.m_object = nullptr;
        other.m_block = nullptr;
    }

    /// Aliasing: shares other's block but points at object (a member or a cast of other's object).
    template <typename U>
    SharedPtr(const SharedPtr<U>& other, T* object) noexcept : m_object(object), m_block(other.m_block) {
        if (m_block) {
            m_block->addStrong();
        }
    }

    ~SharedPtr() { reset(); }

    SharedPtr& operator=(const SharedPtr& other) noexcept {
        // Taking the new reference before releasing the old one makes self-assignment harmless.
        SharedPtr(other).swap(*this);
        return *this;
    }

    SharedPtr& operator=(SharedPtr&& other) noexcept {
        SharedPtr(std::move(other)).swap(*this);
        return *this;
    }

    template <typename U>
    SharedPtr& operator=(const SharedPtr<U>& other) noexcept {
        SharedPtr(other).swap(*this);
        return *this;
    }

    template <typename U>
    SharedPtr& operator=(SharedPtr<U>&& other) noexcept {
        SharedPtr(std::move(other)).swap(*this);
        return *this;
    }

    SharedPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    /// Releases the reference; the pointer becomes empty.
    void reset() noexcept {
        Detail::ControlBlockBase* block = m_block;
        m_object = nullptr;
        m_block = nullptr;
        if (block) {
            block->releaseStrong();
        }
    }

    void swap(SharedPtr& other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_block, other.m_block);
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    U& operator*() const noexcept {
        return *m_object;
    }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    /// Number of strong references (0 when empty); a snapshot only.
    int useCount() const noexcept { return m_block ? m_block->strongCount() : 0; }

    /// A pointer sharing this block when the object is a U, an empty one otherwise.
    template <typename U>
    SharedPtr<U> dynamicCast() const noexcept {
        if (U* cast = dynamic_cast<U*>(m_object)) {
            return SharedPtr<U>(*this, cast);
        }
        return SharedPtr<U>();
    }

    template <typename U>
    SharedPtr<U> staticCast() const noexcept {
        return SharedPtr<U>(*this, static_cast<U*>(m_object));
    }

    template <typename U>
    bool operator==(const SharedPtr<U>& other) const noexcept {
        return m_object == other.get();
    }
    bool operator==(std::nullptr_t) const noexcept { return m_object == nullptr; }
    template <typename U>
    bool operator<(const SharedPtr<U>& other) const noexcept {
        return std::less<const void*>()(m_object, other.get());
    }

private:
    template <typename U>
    friend class SharedPtr;
    template <typename U>
    friend class WeakPtr;
    template <typename U, typename... Args>
    friend SharedPtr<U> makeShared(Args&&... args);

    struct FromBlock {};
    // Takes over one strong reference already counted in block.
    SharedPtr(FromBlock, T* object, Detail::ControlBlockBase* block) noexcept : m_object(object), m_block(block) {}

    template <typename U>
    void attachSharedFromThis(U* object) noexcept;

    T* m_object = nullptr;
    Detail::ControlBlockBase* m_block = nullptr;
};

/// Weak reference: keeps the block (not the object) alive. Holds the object pointer too, so that
/// lock() gives the right address for any base class.
template <typename T>
class WeakPtr {
public:
    constexpr WeakPtr() noexcept = default;

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakPtr(const SharedPtr<U>& shared) noexcept : m_object(shared.m_object), m_block(shared.m_block) {
        if (m_block) {
            m_block->addWeak();
        }
    }

    WeakPtr(const WeakPtr& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        if (m_block) {
            m_block->addWeak();
        }
    }

    WeakPtr(WeakPtr&& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        other.m_object = nullptr;
        other.m_block = nullptr;
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakPtr(const WeakPtr<U>& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        if (m_block) {
            m_block->addWeak();
        }
    }

    ~WeakPtr() { reset(); }

    WeakPtr& operator=(const WeakPtr& other) noexcept {
        WeakPtr(other).swap(*this);
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& other) noexcept {
        WeakPtr(std::move(other)).swap(*this);
        return *this;
    }
    template <typename U>
    WeakPtr& operator=(const SharedPtr<U>& shared) noexcept {
        WeakPtr(shared).swap(*this);
        return *this;
    }

    void reset() noexcept {
        Detail::ControlBlockBase* block = m_block;
        m_object = nullptr;
        m_block = nullptr;
        if (block) {
            block->releaseWeak();
        }
    }

    void swap(WeakPtr& other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_block, other.m_block);
    }

    /// A strong reference while the object lives, an empty SharedPtr after.
    SharedPtr<T> lock() const noexcept {
        if (m_block && m_block->tryAddStrong()) {
            return SharedPtr<T>(typename SharedPtr<T>::FromBlock(), m_object, m_block);
        }
        return SharedPtr<T>();
    }

    bool isExpired() const noexcept { return !m_block || m_block->strongCount() == 0; }

private:
    template <typename U>
    friend class WeakPtr;
    template <typename U>
    friend class SharedPtr;

    T* m_object = nullptr;
    Detail::ControlBlockBase* m_block = nullptr;
};

/// Base of objects that need SharedPtrs to themselves. Set up by makeShared and by SharedPtr
/// adopting the object; copying the object does not copy the link.
template <typename T>
class EnableSharedFromThis {
public:
    using SharedFromThisType = T;

    /// A SharedPtr to this object; empty when no SharedPtr owns it (or it is being destroyed).
    SharedPtr<T> sharedFromThis() { return m_weakThis.lock(); }
    SharedPtr<const T> sharedFromThis() const { return SharedPtr<const T>(m_weakThis.lock()); }
    WeakPtr<T> weakFromThis() const noexcept { return m_weakThis; }

protected:
    EnableSharedFromThis() noexcept = default;
    EnableSharedFromThis(const EnableSharedFromThis&) noexcept {}
    EnableSharedFromThis& operator=(const EnableSharedFromThis&) noexcept { return *this; }
    ~EnableSharedFromThis() = default;

private:
    template <typename U>
    friend class SharedPtr;

    WeakPtr<T> m_weakThis;
};

template <typename T>
template <typename U>
void SharedPtr<T>::attachSharedFromThis(U* object) noexcept {
    if constexpr (Detail::HasSharedFromThis<U>::value) {
        using Base = typename U::SharedFromThisType;
        EnableSharedFromThis<Base>* link = object;
        WeakPtr<Base> weak;
        weak.m_object = static_cast<Base*>(object);
        weak.m_block = m_block;
        m_block->addWeak();
        // Releases a link held before.
        link->m_weakThis = std::move(weak);
    }
}

/// Object and counts in one allocation. If T's constructor throws, the block is freed and the
/// exception passes on.
template <typename T, typename... Args>
SharedPtr<T> makeShared(Args&&... args) {
    using Block = Detail::CompositeControlBlock<std::remove_cv_t<T>>;
    // Polymorphic's class-level operator new allocates through velmixMalloc and frees the memory
    // again when the constructor throws.
    Block* block = new Block(std::forward<Args>(args)...);
    SharedPtr<T> result(typename SharedPtr<T>::FromBlock(), block->object(), block);
    result.attachSharedFromThis(block->object());
    return result;
}

template <typename T>
void swap(SharedPtr<T>& a, SharedPtr<T>& b) noexcept {
    a.swap(b);
}

} // namespace Velmix

namespace std {
template <typename T>
struct hash<Velmix::SharedPtr<T>> {
    std::size_t operator()(const Velmix::SharedPtr<T>& ptr) const noexcept { return std::hash<T*>()(ptr.get()); }
};
} // namespace std
