#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace quorvane
{

// 64-byte aligned storage: what the vectorised transforms and loops expect.
template <typename T>
struct AllocateurAligne
{
    using value_type = T;

    AllocateurAligne() = default;
    template <typename U>
    AllocateurAligne (const AllocateurAligne<U>&) noexcept {}

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t { 64 })); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t { 64 }); }

    template <typename U>
    bool operator== (const AllocateurAligne<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!= (const AllocateurAligne<U>&) const noexcept { return false; }
};

using TamponAligne = std::vector<float, AllocateurAligne<float>>;

// Real FFT of one power-of-two size n, unscaled both ways (inverse (directe (x)) = n · x).
// A spectrum is n/2 + 1 interleaved complex bins; its buffer holds 2n floats, the room
// the framework's transform needs. Every buffer passed in comes from a TamponAligne.
// Transforms are re-entrant: threads may share one object, each with its own buffers.
class TransformeeReelle
{
public:
    explicit TransformeeReelle (int ordre);
    ~TransformeeReelle();

    // `signal`: n floats, left as they are. `spectre`: 2n floats.
    void directe (float* signal, float* spectre) const noexcept;

    // `spectre`: 2n floats, overwritten. `signal`: n floats.
    void inverse (float* spectre, float* signal) const noexcept;

private:
    struct Plans;

    int n;
    std::unique_ptr<Plans> plans;
};

} // namespace quorvane
