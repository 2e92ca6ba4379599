#pragma once
// A native window handle as hosts and the core exchange it; a null handle means no window.

#include <cstdint>

namespace Velmix {

class WindowHandle {
public:
    constexpr WindowHandle() noexcept = default;
    constexpr explicit WindowHandle(void* native) noexcept : m_native(native) {}

    constexpr void* native() const noexcept { return m_native; }
    constexpr bool isNull() const noexcept { return m_native == nullptr; }
    constexpr bool operator==(const WindowHandle& other) const noexcept = default;

private:
    void* m_native = nullptr;
};

} // namespace Velmix
