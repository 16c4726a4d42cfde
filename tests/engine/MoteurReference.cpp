/*
 * Filters audio in place through nine state-variable sections in series, then applies a volume, in
 * double precision. traiter turns the settings into targets, decides what runs or idles, and hands
 * blocks to sousBloc, which takes each section over the whole block before the next. Sections 3 to
 * 5 can run in dynamique, where a detector on the unfiltered input drives the gain through
 * morceau; otherwise a section glides or stays fixed in glisserOuFixe. preparer must come first,
 * since traiter returns while its buffers are empty.
 */
#include "engine/MoteurReference.h"

#include "engine/Limites.h"

#include <algorithm>
#include <cmath>

namespace essai
{

namespace qi = quorvane::interne;

namespace
{
    // A filter whose states are not numbers, or both below 1e-30 in magnitude, starts again
    // from zero.
    void vider (double& ic1, double& ic2)
    {
        if (! std::isfinite (ic1) || ! std::isfinite (ic2) || (std::abs (ic1) < 1e-30 && std::abs (ic2) < 1e-30))
            ic1 = ic2 = 0.0;
    }
} // namespace

MoteurReference::Coefficients MoteurReference::deriver (const Jeu& j)
{
    // Solved form of the filter's implicit feedback loop. With g = 0.5 and k = 1, a1 = 1 / 1.75 =
    // 0.571, a2 = 0.286 and a3 = 0.143.
    const double a1 = 1.0 / (1.0 + j.g * (j.g + j.k));
    const double a2 = j.g * a1;
    return { a1, a2, j.g * a2, j.m0, j.m1, j.m2 };
}

// Sample `position` of a chunk of `longueur` samples that moves from `de` to `vers`; its last
// sample runs with `vers` exactly.
MoteurReference::Coefficients MoteurReference::interpoler (const Jeu& de, const Jeu& vers, int position, int longueur)
{
    // At t = 1 the interpolation could still miss `vers` by a rounding error, so the last sample
    // takes it directly; a chunk of one sample lands here too.
    if (position == longueur - 1)
        return deriver (vers);
    const double t = (position + 1.0) / longueur;
    // g and k are interpolated and a1 to a3 rebuilt from them, so each sample runs a consistent
    // filter. The first of 16 samples already uses t = 1/16.
    const double g = de.g + t * (vers.g - de.g);
    const double k = de.k + t * (vers.k - de.k);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    return { a1, g * a1, g * (g * a1), de.m0 + t * (vers.m0 - de.m0), de.m1 + t * (vers.m1 - de.m1),
             de.m2 + t * (vers.m2 - de.m2) };
}

double MoteurReference::echantillon (double x, const Coefficients& c, double& ic1, double& ic2)
{
    const double u = x - ic2;
    const double b = c.a1 * ic1 + c.a2 * u;
    // Needs the old ic1, so both outputs are computed before either state is overwritten.
    const double l = ic2 + c.a2 * ic1 + c.a3 * u;
    ic1 = 2.0 * b - ic1;
    ic2 = 2.0 * l - ic2;
    return c.m0 * x + c.m1 * b + c.m2 * l;
}

void MoteurReference::preparer (double t, int tailleBloc, int)
{
    taux = qi::tauxValide (t);
    blocMax = std::max (1, tailleBloc);
    // lissage[n] is the step of a 5 ms one-pole glide over n samples at once. At 48 kHz the
    // constant is 240 samples, so lissage[1] is 0.00416 and lissage[16] is 0.0645.
    for (int n = 1; n <= 16; ++n)
        lissage[n] = 1.0 - std::exp (-n / (0.005 * taux));
    attaque = 1.0 - std::exp (-16.0 / (0.005 * taux));
    relache = 1.0 - std::exp (-16.0 / (0.1 * taux));
    for (int c = 0; c < 2; ++c)
    {
        travail[c].assign (static_cast<size_t> (blocMax), 0.0);
        laterale[c].assign (static_cast<size_t> (blocMax), 0.0);
    }
    for (auto& d : dynamiques)
        d = Dynamique {};

    Parametres p[9];
    const double v = qi::cibles (quorvane::Reglages {}, taux, p);
    for (int i = 0; i < 9; ++i)
    {
        sections[i] = Section {};
        sections[i].type = qi::TYPES[i];
        sections[i].actuel = sections[i].cible = p[i];
        recalculer (sections[i]);
    }
    volumeActuel = volumeCible = v;
    volumeLineaire = qi::lineaire (v);
    volumeEnMouvement = false;
    phase = 0;
    aCaler = true;
}

// Clears filter and detector memory but keeps the settings; aCaler makes the next traiter call
// jump to its own targets without a glide.
void MoteurReference::reinitialiser()
{
    for (auto& s : sections)
        for (int c = 0; c < 2; ++c)
            s.ic1[c] = s.ic2[c] = 0.0;
    for (auto& d : dynamiques)
    {
        d.energie = d.enveloppe = 0.0;
        for (int c = 0; c < 2; ++c)
            d.ic1[c] = d.ic2[c] = 0.0;
    }
    phase = 0;
    aCaler = true;
}

void MoteurReference::recalculer (Section& s)
{
    s.jeu = qi::coefficients (s.type, s.actuel, taux);
    s.enService = qi::enMarche (s.type, s.actuel);
    // Cleared at exactly zero so that a later start does not replay the tail of the last run.
    if (qi::valeurMarche (s.type, s.actuel) == 0.0)
        for (int c = 0; c < 2; ++c)
            s.ic1[c] = s.ic2[c] = 0.0;
}

MoteurReference::Jeu MoteurReference::cloche (const Section& s, double gainDb) const
{
    return qi::jeuCloche (qi::geometrie (s.actuel, taux), gainDb);
}

void MoteurReference::lateraleDe (const Section& s, Dynamique& d)
{
    const auto geo = qi::geometrie (s.actuel, taux);
    d.k = 1.0 / geo.q;
    d.a1 = 1.0 / (1.0 + geo.g0 * (geo.g0 + d.k));
    d.a2 = geo.g0 * d.a1;
    d.a3 = geo.g0 * d.a2;
    // Averages over two periods, at most 10 ms: 1000 Hz gives 2 ms, or 96 samples at 48 kHz, while
    // the cap takes over below 200 Hz.
    d.coefDetecteur = 1.0 - std::exp (-1.0 / (std::min (0.01, 2.0 / geo.f) * taux));
    d.log2Freq = s.actuel.log2Freq;
    d.log2Q = s.actuel.log2Q;
}

// The detector starts from silence, but the section's own ic1 and ic2 are left alone so the sound
// carries on. dosageActuel is the caller's matter: traiter either sets it first or lets it glide.
void MoteurReference::demarrer (Section& s, Dynamique& d, double gainDepart)
{
    d.enCours = true;
    d.gainApplique = gainDepart;
    d.seuilActuel = d.seuilCible;
    d.energie = d.enveloppe = 0.0;
    for (int c = 0; c < 2; ++c)
        d.ic1[c] = d.ic2[c] = 0.0;
    lateraleDe (s, d);
    s.enService = true;
}

// Runs at each chunk start of a dynamic bell: measured energy becomes an envelope, then a gain,
// then the coefficients to reach by the chunk's last sample. False means the bell is static again
// and glisserOuFixe must finish the block.
bool MoteurReference::morceau (Section& s, Dynamique& d)
{
    if (d.dosageActuel == 0.0 && d.dosageCible == 0.0)
    {
        d.enCours = false;
        s.jeu = d.nouveau;
        // The static path takes over from the gain and coefficients in use, so the curve does not
        // jump; what still differs from the target glides.
        s.actuel.gainDb = d.gainApplique;
        const bool ailleurs = ! (s.actuel.log2Freq == s.cible.log2Freq && s.actuel.log2Q == s.cible.log2Q
                                 && s.actuel.gainDb == s.cible.gainDb);
        if (ailleurs || s.actuel.dosage != s.cible.dosage)
            s.enMouvement = s.enService = true;
        else
            recalculer (s);
        d.energie = d.enveloppe = 0.0;
        for (int c = 0; c < 2; ++c)
            d.ic1[c] = d.ic2[c] = 0.0;
        return false;
    }

    // 10 log10 (2 E), through the natural logarithm.
    const double niveau = d.energie > 1e-30 ? 4.342944819032518 * std::log (2.0 * d.energie) : -300.0;
    // Ten dB above the threshold opens fully: at -30, a level of -24 gives 0.6. A sine of
    // amplitude 0.5 has a mean square of 0.125 and reads -6.02 dB.
    const double x = std::clamp ((niveau - d.seuilActuel) / 10.0, 0.0, 1.0);
    d.enveloppe += (x - d.enveloppe) * (x > d.enveloppe ? attaque : relache);
    if (std::abs (x - d.enveloppe) < 1e-9)
        d.enveloppe = x;

    // Three separate calls, since && on the calls themselves would skip the later glides while an
    // earlier one is moving.
    const bool parametres = qi::glisser (s.actuel, s.cible, lissage[16]);
    const bool dosage = qi::approcher (d.dosageActuel, d.dosageCible, lissage[16], 1e-6);
    const bool seuil = qi::approcher (d.seuilActuel, d.seuilCible, lissage[16], 1e-5);
    s.enMouvement = ! (parametres && dosage && seuil);
    if (s.actuel.log2Freq != d.log2Freq || s.actuel.log2Q != d.log2Q)
        lateraleDe (s, d);

    d.precedent = d.nouveau;
    const double g = s.actuel.gainDb;
    const double r = d.dosageActuel;
    const double e = d.enveloppe;
    // The dosage fades between the fixed gain and the envelope-driven one. With g = 6 and e = 0.5,
    // r = 1 gives 3 dB and r = 0 the full 6; in dynamiqueSeule, r = 0 gives 0 dB.
    d.gainApplique = dynamiqueSeule ? g * r * e : g * (1.0 - r * (1.0 - e));
    d.nouveau = cloche (s, d.gainApplique);
    s.jeu = d.nouveau;
    return true;
}

void MoteurReference::traiter (float* const* canaux, int nombreCanaux, int n, const quorvane::Reglages& r)
{
    if (canaux == nullptr || nombreCanaux <= 0 || n <= 0 || travail[0].empty())
        return;
    const int nc = std::min (nombreCanaux, 2);
    for (int c = 0; c < nc; ++c)
        if (canaux[c] == nullptr)
            return;

    Parametres p[9];
    double volume = qi::cibles (r, taux, p);
    if (dynamiqueSeule)
    {
        p[0].dosage = p[1].dosage = p[7].dosage = p[8].dosage = 0.0;
        p[2].gainDb = p[6].gainDb = 0.0;
        for (int b = 0; b < 3; ++b)
            if (! r.cloches[b].dynamique)
                p[3 + b].gainDb = 0.0;
        volume = 0.0;
    }
    for (int i = 0; i < 9; ++i)
    {
        auto& s = sections[i];
        const auto& c = p[i];
        if (c.log2Freq == s.cible.log2Freq && c.log2Q == s.cible.log2Q && c.gainDb == s.cible.gainDb
            && c.dosage == s.cible.dosage)
            continue;
        s.cible = c;
        // A section that is off before and after the change jumps: moving the frequency of a 0 dB
        // bell needs no glide. Switching on or off does glide.
        if (qi::enMarche (s.type, s.actuel) || qi::enMarche (s.type, s.cible))
        {
            s.enMouvement = s.enService = true;
        }
        else
        {
            s.actuel = s.cible;
            s.enMouvement = false;
            recalculer (s);
        }
    }
    for (int b = 0; b < 3; ++b)
    {
        dynamiques[b].dosageCible = r.cloches[b].dynamique ? 1.0 : 0.0;
        dynamiques[b].seuilCible = qi::limiter (r.cloches[b].seuil, -60.0, 0.0, -30.0);
    }
    if (! (volume == volumeCible))
    {
        volumeCible = volume;
        volumeEnMouvement = true;
    }

    if (aCaler)
    {
        for (auto& s : sections)
        {
            s.actuel = s.cible;
            s.enMouvement = false;
            recalculer (s);
        }
        volumeActuel = volumeCible;
        volumeLineaire = qi::lineaire (volumeActuel);
        volumeEnMouvement = false;
        for (int b = 0; b < 3; ++b)
        {
            auto& d = dynamiques[b];
            d.dosageActuel = d.dosageCible;
            d.enCours = false;
            if (d.dosageCible > 0.0)
            {
                auto& s = sections[3 + b];
                // Must follow recalculer above, which can take the section out of service. The
                // bell starts flat because the detector has heard nothing yet.
                demarrer (s, d, 0.0);
                s.jeu = cloche (s, 0.0);
                d.precedent = d.nouveau = s.jeu;
            }
        }
        aCaler = false;
    }
    else
    {
        for (int b = 0; b < 3; ++b)
        {
            auto& d = dynamiques[b];
            if (d.dosageCible > 0.0 && ! d.enCours)
            {
                auto& s = sections[3 + b];
                demarrer (s, d, dynamiqueSeule ? 0.0 : s.actuel.gainDb);
                // Equal ends hold the present curve until the next grid point, where morceau
                // begins the first ramp.
                d.precedent = d.nouveau = s.jeu;
            }
        }
    }

    bool repos = ! volumeEnMouvement && volumeLineaire == 1.0;
    for (const auto& s : sections)
        repos = repos && ! s.enService && ! s.enMouvement;
    for (const auto& d : dynamiques)
        repos = repos && ! d.enCours;
    if (repos)
    {
        // Samples stay untouched, but phase still advances so that idling does not shift the grid:
        // phase 10 and n = 23 give 1.
        phase = (phase + n % 16) % 16;
        return;
    }

    for (int fait = 0; fait < n;)
    {
        const int longueur = std::min (n - fait, blocMax);
        for (int c = 0; c < nc; ++c)
            for (int i = 0; i < longueur; ++i)
                travail[c][static_cast<size_t> (i)] = canaux[c][fait + i];
        sousBloc (longueur, nc);
        for (int c = 0; c < nc; ++c)
            for (int i = 0; i < longueur; ++i)
                canaux[c][fait + i] = static_cast<float> (travail[c][static_cast<size_t> (i)]);
        fait += longueur;
    }
}

void MoteurReference::sousBloc (int longueur, int nc)
{
    // Copied before section 0 writes, so each detector hears the input rather than the output of
    // the sections ahead of it.
    if (dynamiques[0].enCours || dynamiques[1].enCours || dynamiques[2].enCours)
        for (int c = 0; c < nc; ++c)
            laterale[c] = travail[c];

    for (int i = 0; i < 9; ++i)
    {
        int debut = 0;
        if (i >= 3 && i <= 5 && dynamiques[i - 3].enCours)
            debut = dynamique (sections[i], dynamiques[i - 3], longueur, nc);
        // Starts where dynamique stopped: at longueur if the bell stayed dynamic, so nothing is
        // left to do, or midway if it turned static.
        glisserOuFixe (sections[i], debut, longueur, nc);
    }
    for (auto& s : sections)
        for (int c = 0; c < 2; ++c)
            vider (s.ic1[c], s.ic2[c]);

    for (int i = 0; i < longueur; ++i)
    {
        if (volumeEnMouvement)
        {
            volumeEnMouvement = ! qi::approcher (volumeActuel, volumeCible, lissage[1], 1e-5);
            volumeLineaire = qi::lineaire (volumeActuel);
        }
        if (volumeLineaire != 1.0)
            for (int c = 0; c < nc; ++c)
                travail[c][static_cast<size_t> (i)] *= volumeLineaire;
    }
    phase = (phase + longueur) % 16;
}

void MoteurReference::glisserOuFixe (Section& s, int debut, int fin, int nc)
{
    for (int i = debut; i < fin;)
    {
        if (s.enMouvement)
        {
            // Chunks count from debut, not from phase: 20 samples make one of 16 and one of 4, and
            // lissage[4] keeps the decay the same per unit of time.
            const int m = std::min (16, fin - i);
            const Jeu ancien = s.jeu;
            const bool arrive = qi::glisser (s.actuel, s.cible, lissage[m]);
            s.jeu = qi::coefficients (s.type, s.actuel, taux);
            for (int j = 0; j < m; ++j)
            {
                const auto c = interpoler (ancien, s.jeu, j, m);
                for (int k = 0; k < nc; ++k)
                {
                    auto& x = travail[k][static_cast<size_t> (i + j)];
                    x = echantillon (x, c, s.ic1[k], s.ic2[k]);
                }
            }
            i += m;
            if (arrive)
            {
                s.enMouvement = false;
                recalculer (s);
            }
        }
        else if (s.enService)
        {
            const auto c = deriver (s.jeu);
            for (; i < fin; ++i)
                for (int k = 0; k < nc; ++k)
                {
                    auto& x = travail[k][static_cast<size_t> (i)];
                    x = echantillon (x, c, s.ic1[k], s.ic2[k]);
                }
        }
        else
        {
            break;
        }
    }
}

int MoteurReference::dynamique (Section& s, Dynamique& d, int longueur, int nc)
{
    double energie = d.energie;
    for (int i = 0; i < longueur; ++i)
    {
        // With phase 10, sample 6 opens a chunk, so chunks can span two blocks.
        const int p = (phase + i) % 16;
        if (p == 0)
        {
            // morceau reads d.energie, so the running value is stored first; on the early return
            // its own reset to zero stands.
            d.energie = energie;
            if (! morceau (s, d))
                return i;
        }

        const auto c = interpoler (d.precedent, d.nouveau, p, 16);
        double carres[2] = {};
        for (int k = 0; k < nc; ++k)
        {
            auto& x = travail[k][static_cast<size_t> (i)];
            const double y = echantillon (x, c, s.ic1[k], s.ic2[k]);
            x = std::abs (y) < 1e-30 ? 0.0 : y;

            const double e = laterale[k][static_cast<size_t> (i)];
            const double u = e - d.ic2[k];
            const double b = d.a1 * d.ic1[k] + d.a2 * u;
            const double l = d.ic2[k] + d.a2 * d.ic1[k] + d.a3 * u;
            d.ic1[k] = 2.0 * b - d.ic1[k];
            d.ic2[k] = 2.0 * l - d.ic2[k];
            // The band output peaks at 1/k, so this factor brings the gain at the centre frequency
            // to 1.
            const double bande = d.k * b;
            carres[k] = bande * bande;
        }
        // The louder channel drives both; a square that is not a number counts as silence.
        double detecteur = carres[0] > 0.0 ? carres[0] : 0.0;
        if (nc == 2 && carres[1] > detecteur)
            detecteur = carres[1];
        energie += (detecteur - energie) * d.coefDetecteur;
    }

    for (int c = 0; c < 2; ++c)
    {
        vider (s.ic1[c], s.ic2[c]);
        vider (d.ic1[c], d.ic2[c]);
    }
    // A non-finite energy would feed back into itself for ever, so it restarts from zero.
    d.energie = std::isfinite (energie) && energie > 1e-30 ? energie : 0.0;
    return longueur;
}

} // namespace essai
