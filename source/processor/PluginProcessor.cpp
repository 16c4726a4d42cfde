#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/Limites.h"
#include "link/Branchement.h"
#include "processor/Parametres.h"

#include <algorithm>

namespace
{

// Raw values read per block, by index: reglagesActuels and the compressor stage rely on it.
const char* const IDS[] = {
    "volume",      "coupeBas",    "penteBas",    "coupeHaut",   "penteHaut",    "graveFreq",   "graveGain",
    "cloche1Freq", "cloche1Gain", "cloche1Q",    "cloche2Freq", "cloche2Gain",  "cloche2Q",    "cloche3Freq",
    "cloche3Gain", "cloche3Q",    "aiguFreq",    "aiguGain",    "compActif",    "compSeuil",   "compRatio",
    "compAttaque", "compRelache", "compGain",    "compMix",     "cloche1Dyn",   "cloche1Seuil", "cloche2Dyn",
    "cloche2Seuil", "cloche3Dyn", "cloche3Seuil",
};

} // namespace

QuorvaneProcessor::QuorvaneProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true)),
      parametres (*this, nullptr, "QUORVANE", reglages())
{
    for (const auto* id : IDS)
        valeursBrutes.push_back (parametres.getRawParameterValue (id));
    brutPhase = parametres.getRawParameterValue ("phase");
    brutPan = parametres.getRawParameterValue ("pan");
    parametres.addParameterListener ("phase", this);

    filMesure = std::make_unique<FilMesure> (*this);
    filMesure->startThread (juce::Thread::Priority::low);

    melvorn::reseau::brancher (membre, parametres);

    autoReglage.calcul = [this] (const juce::AudioBuffer<float>& capture, double taux, const std::atomic<bool>& annule)
    { return calculerAuto (capture, taux, annule); };

    // Picks up changes of "phase" made off the message thread (see parameterChanged), and tells
    // the host the switches that snapped a value it set.
    startTimer (50);
}

QuorvaneProcessor::~QuorvaneProcessor()
{
    parametres.removeParameterListener ("phase", this);
    cancelPendingUpdate();
    stopTimer();
    filMesure->stopThread (2000);
}

const juce::String QuorvaneProcessor::getName() const { return "Quorvane"; }

int QuorvaneProcessor::canauxEnService() const
{
    const auto* entree = getBus (true, 0);
    const int canaux = entree != nullptr ? entree->getNumberOfChannels() : 0;
    return std::clamp (canaux, 1, 2);
}

float QuorvaneProcessor::brut (int index) const
{
    return valeursBrutes[static_cast<size_t> (index)]->load (std::memory_order_relaxed);
}

quorvane::Reglages QuorvaneProcessor::reglagesActuels() const
{
    const auto pente = [this] (int i) { return brut (i) > 0.5f ? 24 : 12; };

    quorvane::Reglages r;
    r.volume = brut (0);
    r.coupeBas = brut (1);
    r.penteBas = pente (2);
    r.coupeHaut = brut (3);
    r.penteHaut = pente (4);
    r.graveFreq = brut (5);
    r.graveGain = brut (6);
    for (int i = 0; i < 3; ++i)
    {
        auto& cloche = r.cloches[i];
        cloche.freq = brut (7 + 3 * i);
        cloche.gain = brut (8 + 3 * i);
        cloche.q = brut (9 + 3 * i);
        cloche.dynamique = brut (25 + 2 * i) > 0.5f;
        cloche.seuil = brut (26 + 2 * i);
    }
    r.aiguFreq = brut (16);
    r.aiguGain = brut (17);
    return r;
}

int QuorvaneProcessor::modeActuel() const
{
    return brutPhase->load (std::memory_order_relaxed) > 0.5f ? 1 : 0;
}

void QuorvaneProcessor::prepareToPlay (double tauxHote, int echantillonsParBloc)
{
    // A rate that is not finite and positive is 48 kHz for every part, as the engines read it:
    // the measurement thread and the AUTO capture would otherwise stay idle.
    const double taux = quorvane::interne::tauxValide (tauxHote);
    const int c = canauxEnService();
    const int b = std::max (32, echantillonsParBloc);

    moteur.preparer (taux, b, c);
    phaseLineaire.preparer (taux, b, c, reglagesActuels());
    compresseur.preparer (taux);
    preparerPan (taux);
    for (auto& gain : gainsCloches)
        gain.store (0.0f);

    if (fonduMode.getNumChannels() != 2 || fonduMode.getNumSamples() != b)
        fonduMode.setSize (2, b);
    modePrecedent = modeActuel();
    latenceLineaire.store (phaseLineaire.taille / 2);
    appliquerLatence();
    autoReglage.preparer (taux, getTotalNumInputChannels());

    tauxMesure.store (taux);
    canauxMesure.store (c);
    preparations.fetch_add (1);
    filMesure->notify();
}

void QuorvaneProcessor::releaseResources() {}

void QuorvaneProcessor::processBlock (juce::AudioBuffer<float>& tampon, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;

    const int n = tampon.getNumSamples();
    const int c = std::min (canauxEnService(), tampon.getNumChannels());
    for (int canal = std::max (c, 0); canal < tampon.getNumChannels(); ++canal)
        tampon.clear (canal, 0, n);
    autoReglage.capturer (tampon);
    if (c <= 0)
        return;

    const bool mesurer = transportPourMesure();
    const auto reglages = reglagesActuels();
    const int mode = modeActuel();
    const float volume = juce::jlimit (-48.0f, 12.0f, reglages.volume);
    // The designer follows every change while linear phase is heard and waits for the settings
    // to rest otherwise; offline each change is designed before its block, so an export sounds
    // the same however fast it runs.
    phaseLineaire.demander (reglages, volume, mode == 1, isNonRealtime());

    if (modePrecedent < 0 || mode == modePrecedent)
    {
        traiterMode (mode, tampon, 0, c, n, reglages);
        modePrecedent = mode;
    }
    else if (n > 0)
    {
        // An empty block leaves the change for the next one, which has audio to fade.
        changerDeMode (mode, tampon, c, n, reglages);
    }

    // The engine in use: that of the block's mode, unless an empty block left the change pending.
    etageSortie (tampon, modePrecedent, c, n, volume, mesurer);
}

double QuorvaneProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuorvaneProcessor::acceptsMidi() const { return false; }
bool QuorvaneProcessor::producesMidi() const { return false; }
bool QuorvaneProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* QuorvaneProcessor::createEditor()
{
    return new QuorvaneEditor (*this);
}

bool QuorvaneProcessor::hasEditor() const { return true; }

int QuorvaneProcessor::getNumPrograms() { return 1; }
int QuorvaneProcessor::getCurrentProgram() { return 0; }
void QuorvaneProcessor::setCurrentProgram (int) {}
const juce::String QuorvaneProcessor::getProgramName (int) { return {}; }
void QuorvaneProcessor::changeProgramName (int, const juce::String&) {}

void QuorvaneProcessor::updateTrackProperties (const TrackProperties& proprietes)
{
    // JUCE 7 reports a track without a name with an empty one.
    if (proprietes.name.isNotEmpty())
        membre.changerPiste (proprietes.name);
}

bool QuorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto entree = layout.getMainInputChannelSet();
    if (entree != layout.getMainOutputChannelSet() || entree.isDisabled())
        return false;
    return entree == juce::AudioChannelSet::mono() || entree == juce::AudioChannelSet::stereo();
}

// Hosts may apply automation inside their audio callback, where posting a message would take
// a lock and make a system call: off the message thread only a flag is set, and the timer
// applies it. The framework's own test for the message thread locks a mutex, so the thread
// is compared here without it.
void QuorvaneProcessor::parameterChanged (const juce::String&, float)
{
    latenceAJour.store (false);
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && messages->getCurrentMessageThread() == juce::Thread::getCurrentThreadId())
        triggerAsyncUpdate();
}

void QuorvaneProcessor::handleAsyncUpdate()
{
    appliquerLatence();
}

void QuorvaneProcessor::timerCallback()
{
    if (! latenceAJour.load())
        appliquerLatence();
    annoncerInterrupteurs (*this);
}

// Marked up to date before "phase" is read: a change made meanwhile marks it stale again, and
// the next timer tick applies it.
void QuorvaneProcessor::appliquerLatence()
{
    latenceAJour.store (true);
    setLatencySamples (modeActuel() == 1 ? latenceLineaire.load() : 0);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvaneProcessor();
}
