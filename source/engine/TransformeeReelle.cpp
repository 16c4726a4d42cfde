/*
 * Runs real FFTs of size 2^ordre on FFTW or the JUCE DSP module, chosen at build time. The
 * constructor builds the plans that both transforms reuse. The back ends differ in how they use
 * the spectrum buffer, so callers must give it its full size and expect an inverse to destroy it.
 */
#include "engine/TransformeeReelle.h"

#if QUORVANE_FFTW
 #include <fftw3.h>
 #include <mutex>
#else
 #include <juce_dsp/juce_dsp.h>
 #include <algorithm>
#endif

namespace quorvane
{

#if QUORVANE_FFTW

struct TransformeeReelle::Plans
{
    fftwf_plan directe = nullptr;
    fftwf_plan inverse = nullptr;
};

TransformeeReelle::TransformeeReelle (int ordre)
    : n (1 << ordre), plans (std::make_unique<Plans>())
{
    // Other code in the host's process may plan with the same library at the same time.
    static std::once_flag planificateurSur;
    std::call_once (planificateurSur, [] { fftwf_make_planner_thread_safe(); });

    // Planned out of place on aligned scratch, the conditions later buffers must meet. With ordre
    // 3, FFTW uses 5 bins, 10 of the 16 floats.
    TamponAligne signal (static_cast<size_t> (n)), spectre (static_cast<size_t> (2 * n));
    auto* bins = reinterpret_cast<fftwf_complex*> (spectre.data());
    plans->directe = fftwf_plan_dft_r2c_1d (n, signal.data(), bins, FFTW_ESTIMATE);
    plans->inverse = fftwf_plan_dft_c2r_1d (n, bins, signal.data(), FFTW_ESTIMATE);
}

TransformeeReelle::~TransformeeReelle()
{
    fftwf_destroy_plan (plans->directe);
    fftwf_destroy_plan (plans->inverse);
}

void TransformeeReelle::directe (float* signal, float* spectre) const noexcept
{
    fftwf_execute_dft_r2c (plans->directe, signal, reinterpret_cast<fftwf_complex*> (spectre));
}

void TransformeeReelle::inverse (float* spectre, float* signal) const noexcept
{
    // A complex-to-real plan may use its input as workspace, so the spectrum is lost.
    fftwf_execute_dft_c2r (plans->inverse, reinterpret_cast<fftwf_complex*> (spectre), signal);
}

#else

struct TransformeeReelle::Plans
{
    explicit Plans (int ordre) : fft (ordre) {}

    juce::dsp::FFT fft;
};

TransformeeReelle::TransformeeReelle (int ordre)
    : n (1 << ordre), plans (std::make_unique<Plans> (ordre))
{
}

TransformeeReelle::~TransformeeReelle() = default;

void TransformeeReelle::directe (float* signal, float* spectre) const noexcept
{
    // The framework transforms in place, so working on a copy keeps the signal intact.
    std::copy (signal, signal + n, spectre);
    plans->fft.performRealOnlyForwardTransform (spectre, true);
}

void TransformeeReelle::inverse (float* spectre, float* signal) const noexcept
{
    // The framework's inverse divides by n; this one does not.
    plans->fft.performRealOnlyInverseTransform (spectre);
    // The real samples now fill the first n floats of the spectrum buffer; scaling also copies
    // them out.
    juce::FloatVectorOperations::multiply (signal, spectre, static_cast<float> (n), n);
}

#endif

} // namespace quorvane
