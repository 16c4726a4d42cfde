/*
 * Runs complex FFTs of size 2^ordre through one of two back ends picked at build time, FFTW or the
 * JUCE DSP module. The constructor prepares the plans once; the two transforms then only execute
 * them on the caller's buffers. Both back ends leave the result unscaled, so callers need not know
 * which one was built.
 */
#include "engine/Transformee.h"

#if QUORVANE_FFTW
 #include <fftw3.h>
 #include <mutex>
#else
 #include <juce_dsp/juce_dsp.h>
#endif

namespace quorvane
{

#if QUORVANE_FFTW

namespace
{

// Other code in the host's process may plan with the same library at the same time.
void planificateurSur()
{
    static std::once_flag fait;
    // Constructors racing on first use wait here until the planner is thread-safe, so none of them
    // plans before that.
    std::call_once (fait, [] { fftwf_make_planner_thread_safe(); });
}

} // namespace

struct TransformeeComplexe::Plans
{
    fftwf_plan directe = nullptr;
    fftwf_plan inverse = nullptr;
};

TransformeeComplexe::TransformeeComplexe (int ordre)
    : n (1 << ordre), plans (std::make_unique<Plans>())
{
    planificateurSur();

    // Scratch buffers, freed on return: FFTW_ESTIMATE plans without running a transform. Later
    // calls pass other arrays to these plans, which FFTW allows only with the same alignment and,
    // as here, separate input and output.
    TamponAligne entree (static_cast<size_t> (2 * n)), sortie (static_cast<size_t> (2 * n));
    auto* e = reinterpret_cast<fftwf_complex*> (entree.data());
    auto* s = reinterpret_cast<fftwf_complex*> (sortie.data());
    plans->directe = fftwf_plan_dft_1d (n, e, s, FFTW_FORWARD, FFTW_ESTIMATE);
    plans->inverse = fftwf_plan_dft_1d (n, e, s, FFTW_BACKWARD, FFTW_ESTIMATE);
}

TransformeeComplexe::~TransformeeComplexe()
{
    fftwf_destroy_plan (plans->directe);
    fftwf_destroy_plan (plans->inverse);
}

// Out of place, FFTW's complex transforms leave their input untouched.
void TransformeeComplexe::directe (const float* entree, float* sortie) const noexcept
{
    fftwf_execute_dft (plans->directe, reinterpret_cast<fftwf_complex*> (const_cast<float*> (entree)),
                       reinterpret_cast<fftwf_complex*> (sortie));
}

void TransformeeComplexe::inverse (const float* entree, float* sortie) const noexcept
{
    fftwf_execute_dft (plans->inverse, reinterpret_cast<fftwf_complex*> (const_cast<float*> (entree)),
                       reinterpret_cast<fftwf_complex*> (sortie));
}

#else

struct TransformeeComplexe::Plans
{
    explicit Plans (int ordre) : fft (ordre) {}

    juce::dsp::FFT fft;
};

TransformeeComplexe::TransformeeComplexe (int ordre)
    : n (1 << ordre), plans (std::make_unique<Plans> (ordre))
{
}

TransformeeComplexe::~TransformeeComplexe() = default;

void TransformeeComplexe::directe (const float* entree, float* sortie) const noexcept
{
    plans->fft.perform (reinterpret_cast<const juce::dsp::Complex<float>*> (entree),
                        reinterpret_cast<juce::dsp::Complex<float>*> (sortie), false);
}

void TransformeeComplexe::inverse (const float* entree, float* sortie) const noexcept
{
    // The framework's inverse divides by n; this one does not.
    plans->fft.perform (reinterpret_cast<const juce::dsp::Complex<float>*> (entree),
                        reinterpret_cast<juce::dsp::Complex<float>*> (sortie), true);
    // Counts floats, two per complex value: with ordre 3, n is 8 and 16 floats are multiplied by
    // 8.
    juce::FloatVectorOperations::multiply (sortie, static_cast<float> (n), 2 * n);
}

#endif

} // namespace quorvane
