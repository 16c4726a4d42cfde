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

// Complex FFT of one power-of-two size n, unscaled both ways (inverse (directe (x)) = n · x),
// out of place over n interleaved complex values (2n floats); the input is left as it is.
// Plans are made by the constructor. Every buffer passed in is aligned as a TamponAligne
// is. Transforms are re-entrant: threads may share one object, each with its own buffers.
class TransformeeComplexe
{
public:
    explicit TransformeeComplexe (int ordre);
    ~TransformeeComplexe();

    void directe (const float* entree, float* sortie) const noexcept;
    void inverse (const float* entree, float* sortie) const noexcept;

private:
    struct Plans;

    int n;
    std::unique_ptr<Plans> plans;
};

} // namespace quorvane
