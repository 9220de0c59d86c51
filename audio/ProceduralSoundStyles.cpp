// The constant music-style catalogue of ProceduralSoundGenerator and the spec
// builder that draws one concrete sound from an instrument recipe.

#include "audio/ProceduralSoundGenerator.h"

namespace tovrin::audio
{

namespace
{
    // Sound type ids of the catalogue, named for readability of the table below.
    enum Type
    {
        // Values are the sound type ids renderSound receives; ids 4 and 20 to 25 have no name here
        // because no recipe below uses them.
        bass = 0,
        synth = 1,
        pluck = 2,
        pad = 3,
        bell = 5,
        analog = 6,
        drone = 7,
        eighties = 8,
        modern = 9,
        guitar = 10,
        flute = 11,
        kalimba = 12,
        choir = 13,
        vintage = 14,
        taiko = 15,
        analogbass = 16,
        shaker = 17,
        percussion = 18,
        aetherpad = 19,
        organ = 26
    };

    enum Variant
    {
        // Same ids as the variant switch in renderSound: 0 adds no variant stage, 1 the resonant
        // boost, 2 the echo, 3 modulation, 4 the short reverb.
        normal = 0,
        resonant = 1,
        delayed = 2,
        modulated = 3,
        reverbed = 4
    };

    struct Fx
    {
        // Defaults mean no effect: zero amounts are never stored in a spec, and size 1 matches
        // renderSound's fallback.
        float drive = 0.0f, sweep = 0.0f, crush = 0.0f, vinyl = 0.0f, chorus = 0.0f, size = 1.0f, mix = 0.0f;
    };

    const Fx none;

    // Each builder copies its last argument and overwrites only its own fields, so calls nest:
    // reverbFx (3.0f, 0.55f, driveFx (0.15f)) yields drive 0.15, size 3 and mix 0.55. Nesting
    // order does not change processing order.
    Fx driveFx (float d, Fx f = {})
    {
        f.drive = d;
        return f;
    }
    Fx sweepFx (float s, Fx f = {})
    {
        f.sweep = s;
        return f;
    }
    Fx crushFx (float c, Fx f = {})
    {
        f.crush = c;
        return f;
    }
    Fx vinylFx (float v, Fx f = {})
    {
        f.vinyl = v;
        return f;
    }
    Fx chorusFx (float c, Fx f = {})
    {
        f.chorus = c;
        return f;
    }
    Fx reverbFx (float size, float mix, Fx f = {})
    {
        f.size = size;
        f.mix = mix;
        return f;
    }

    InstrumentRecipe recipe (const char* name, int type, int variant, int lowNote, int highNote,
                             double attackMin, double attackMax, double releaseMin, double releaseMax,
                             double lengthMin, double lengthMax, const Fx& fx)
    {
        // Brace initialisation fills InstrumentRecipe in declaration order, so this list and that
        // struct's member order must agree.
        return { name, type, variant, lowNote, highNote, attackMin, attackMax, releaseMin, releaseMax,
                 lengthMin, lengthMax, fx.drive, fx.sweep, fx.crush, fx.vinyl, fx.chorus, fx.size, fx.mix };
    }

    SoundStyle style (const char* id, const char* displayName,
                      const InstrumentRecipe& a, const InstrumentRecipe& b, const InstrumentRecipe& c)
    {
        SoundStyle s;
        s.id = id;
        // Display names are decoded as UTF-8; the three recipes keep their role order.
        s.displayName = juce::String (juce::CharPointer_UTF8 (displayName));
        s.recipes.add (a, b, c);
        return s;
    }

    juce::Array<SoundStyle> buildStyles()
    {
        // Forty-one styles, three recipes each. Every note range below holds at least one multiple
        // of 12, so createSpecFromRecipe always draws the root from those candidates.
        juce::Array<SoundStyle> s;

        // clang-format off
        s.add (style ("afrohouse", "Afro House",
            recipe ("Bass", analogbass, normal, 24, 36, 0.004, 0.02, 0.15, 0.3, 1.2, 2.0, none),
            recipe ("Percussion", percussion, normal, 48, 64, 0.001, 0.01, 0.1, 0.25, 0.6, 1.2, none),
            recipe ("Pluck", pluck, resonant, 55, 72, 0.001, 0.01, 0.08, 0.2, 0.8, 1.4, none)));
        // Bass 28–40 holds only 36, so its root never varies; Lead chooses 60 or 72, Pad 48 or 60.
        s.add (style ("synthwave", "Synthwave",
            recipe ("Bass", analogbass, normal, 28, 40, 0.004, 0.015, 0.15, 0.3, 1.2, 2.0, none),
            recipe ("Lead", eighties, delayed, 60, 72, 0.005, 0.02, 0.25, 0.45, 2.0, 3.0, none),
            recipe ("Pad", aetherpad, modulated, 48, 60, 0.5, 0.9, 0.9, 1.4, 4.0, 6.0, none)));
        // No extra effects here, so these specs carry empty effectAmounts; Strings and Harp get
        // only the variant reverb.
        s.add (style ("classic", "Classic",
            recipe ("Strings", choir, reverbed, 55, 67, 0.25, 0.45, 0.7, 1.1, 3.0, 4.5, none),
            recipe ("Woodwind", flute, normal, 64, 76, 0.03, 0.07, 0.15, 0.3, 2.0, 3.0, none),
            recipe ("Harp", guitar, reverbed, 52, 67, 0.001, 0.004, 0.25, 0.4, 2.0, 3.0, none)));
        // Guitar 40–56 holds only 48 and Bass only 36, so both roots are fixed; Drums choose 36 or
        // 48.
        s.add (style ("rock", "Rock",
            recipe ("Guitar", guitar, resonant, 40, 56, 0.001, 0.006, 0.1, 0.25, 1.4, 2.2, none),
            recipe ("Bass", bass, normal, 28, 40, 0.003, 0.01, 0.15, 0.25, 1.4, 2.0, none),
            recipe ("Drums", taiko, normal, 36, 50, 0.001, 0.003, 0.25, 0.4, 1.2, 1.8, none)));
        // Drive 0.5 gives k = 3.5 in applyDrive; the modulated Drums lose amplitude modulation
        // whenever isPercussiveSoundType counts taiko.
        s.add (style ("metal", "Metal",
            recipe ("Guitar", guitar, resonant, 40, 56, 0.001, 0.006, 0.1, 0.22, 1.4, 2.2, driveFx (0.5f)),
            recipe ("Bass", analogbass, normal, 26, 38, 0.002, 0.008, 0.12, 0.22, 1.2, 1.8, driveFx (0.35f)),
            recipe ("Drums", taiko, modulated, 36, 50, 0.001, 0.003, 0.2, 0.35, 1.0, 1.6, none)));
        // Stab 55–70 holds only 60, so it is always rooted there.
        s.add (style ("dnb", "D'n'B",
            recipe ("Sub Bass", analogbass, normal, 24, 36, 0.003, 0.01, 0.15, 0.3, 1.2, 2.0, none),
            recipe ("Drums", percussion, normal, 48, 62, 0.001, 0.005, 0.1, 0.2, 0.6, 1.0, none),
            recipe ("Stab", modern, delayed, 55, 70, 0.002, 0.01, 0.12, 0.25, 1.0, 1.6, none)));
        // The shortest Hi-Hats, 0.25 s, are 12000 samples at 48 kHz, long enough for the full
        // 480-sample tail fade.
        s.add (style ("trap", "Trap",
            recipe ("808 Bass", analogbass, normal, 24, 36, 0.002, 0.01, 0.3, 0.6, 1.5, 2.5, none),
            recipe ("Hi-Hats", shaker, normal, 72, 84, 0.001, 0.003, 0.04, 0.1, 0.25, 0.5, none),
            recipe ("Melody", bell, delayed, 60, 76, 0.005, 0.02, 0.4, 0.7, 2.0, 3.0, none)));
        s.add (style ("pop", "Pop",
            recipe ("Lead", synth, normal, 60, 72, 0.005, 0.02, 0.2, 0.35, 1.8, 2.6, none),
            recipe ("Pluck", pluck, normal, 60, 74, 0.001, 0.005, 0.08, 0.18, 0.8, 1.4, none),
            recipe ("Pad", pad, modulated, 48, 60, 0.2, 0.4, 0.6, 1.0, 3.0, 4.5, none)));
        // Impact: size 3 stretches the 41.3 ms comb to 123.9 ms, 5947 samples at 48 kHz, and mix
        // 0.55 leaves dry at 0.8075; its drive runs before the reverb.
        s.add (style ("cinematic", "Cinematic",
            recipe ("Pad", aetherpad, modulated, 48, 60, 0.6, 1.0, 1.0, 1.6, 4.5, 7.0, reverbFx (2.5f, 0.5f)),
            recipe ("Strings", choir, reverbed, 55, 67, 0.3, 0.5, 0.8, 1.3, 3.5, 5.5, reverbFx (2.2f, 0.45f)),
            recipe ("Impact", bell, reverbed, 36, 48, 0.01, 0.03, 0.8, 1.4, 3.0, 4.5, reverbFx (3.0f, 0.55f, driveFx (0.15f)))));
        // The Drone nests drive inside reverb, so it is driven, then reverberated at size 1.6 and
        // mix 0.25.
        s.add (style ("gothic", "Gothic",
            recipe ("Choir", choir, reverbed, 50, 64, 0.3, 0.5, 0.8, 1.2, 3.5, 5.0, reverbFx (2.0f, 0.4f)),
            recipe ("Drone", drone, modulated, 24, 36, 0.5, 0.9, 1.0, 1.5, 4.5, 6.5, reverbFx (1.6f, 0.25f, driveFx (0.15f))),
            recipe ("Bell", bell, delayed, 55, 70, 0.008, 0.02, 0.5, 0.8, 2.5, 3.5, none)));
        // Drone 22–36 chooses 24 or 36, and unlike the Gothic drone it is driven without an extra
        // reverb.
        s.add (style ("darkgothic", "Dark Gothic",
            recipe ("Choir", choir, reverbed, 48, 62, 0.35, 0.6, 0.9, 1.4, 4.0, 6.0, reverbFx (2.4f, 0.5f)),
            recipe ("Drone", drone, modulated, 22, 36, 0.6, 1.0, 1.1, 1.6, 5.0, 7.0, driveFx (0.3f)),
            recipe ("Bell", bell, delayed, 48, 62, 0.008, 0.02, 0.6, 0.9, 2.8, 4.0, reverbFx (2.2f, 0.35f))));
        // Bass carries both sweep and drive; renderSound drives first, then blends 0.7 × low-pass
        // with 0.5 × dry.
        s.add (style ("edm", "EDM",
            recipe ("Bass", analogbass, normal, 28, 40, 0.003, 0.01, 0.12, 0.22, 1.2, 1.8, sweepFx (0.5f, driveFx (0.2f))),
            recipe ("Lead", modern, resonant, 60, 72, 0.003, 0.01, 0.15, 0.3, 1.6, 2.4, sweepFx (0.3f)),
            recipe ("Stab", pluck, delayed, 60, 72, 0.001, 0.005, 0.1, 0.2, 1.0, 1.6, none)));
        // Crush 0.35 gives about 3566 levels held 3 samples, 0.25 gives 8192 levels held 3 (2.75
        // rounded), 0.4 holds 4 (3.8 rounded). Vinyl runs after the crush, so the noise itself is
        // not quantised.
        s.add (style ("lofi", "Lo-Fi",
            recipe ("Keys", pad, normal, 48, 60, 0.1, 0.25, 0.4, 0.7, 2.0, 3.2, vinylFx (0.5f, crushFx (0.35f))),
            recipe ("Bass", bass, normal, 30, 42, 0.01, 0.03, 0.18, 0.3, 1.4, 2.2, vinylFx (0.4f, crushFx (0.25f))),
            recipe ("Drums", percussion, normal, 48, 60, 0.001, 0.006, 0.12, 0.22, 0.8, 1.4, vinylFx (0.5f, crushFx (0.4f)))));
        s.add (style ("medieval", "Medieval",
            recipe ("Flute", flute, normal, 60, 76, 0.03, 0.08, 0.15, 0.3, 2.0, 3.0, none),
            recipe ("Harp", guitar, reverbed, 52, 67, 0.001, 0.004, 0.25, 0.45, 2.0, 3.0, none),
            recipe ("Choir", choir, normal, 55, 67, 0.3, 0.5, 0.7, 1.1, 3.0, 4.5, none)));
        // Bass 26–38 reaches only 36; the Pad's sweep runs before its extra reverb.
        s.add (style ("darksynthwave", "Dark Synthwave",
            recipe ("Bass", analogbass, normal, 26, 38, 0.003, 0.012, 0.15, 0.3, 1.2, 2.0, sweepFx (0.35f, driveFx (0.25f))),
            recipe ("Lead", eighties, delayed, 55, 70, 0.005, 0.02, 0.25, 0.45, 2.0, 3.0, reverbFx (1.5f, 0.2f)),
            recipe ("Pad", aetherpad, modulated, 45, 60, 0.5, 0.9, 1.0, 1.5, 4.0, 6.0, reverbFx (2.0f, 0.35f, sweepFx (0.25f)))));
        // Chorus 0.6 mixes 0.7 dry with 0.3 delayed; on the Pad the chorus output feeds the extra
        // reverb.
        s.add (style ("vaporwave", "Vaporwave",
            recipe ("Pad", aetherpad, modulated, 45, 57, 0.6, 1.0, 1.0, 1.6, 4.0, 6.0, reverbFx (2.0f, 0.4f, chorusFx (0.6f))),
            recipe ("Lead", pad, normal, 55, 67, 0.08, 0.2, 0.4, 0.7, 2.0, 3.2, chorusFx (0.4f)),
            recipe ("Bass", analog, normal, 33, 45, 0.01, 0.03, 0.2, 0.35, 1.4, 2.2, none)));
        // Crush 0.2 gives about 12417 levels and a hold of 2 (2.4 rounded).
        s.add (style ("retro", "Retro",
            recipe ("Lead", eighties, normal, 60, 72, 0.005, 0.02, 0.25, 0.4, 1.8, 2.6, vinylFx (0.3f, crushFx (0.2f))),
            recipe ("Bass", analogbass, normal, 28, 40, 0.003, 0.012, 0.15, 0.28, 1.2, 1.8, vinylFx (0.2f)),
            recipe ("Drums", percussion, normal, 48, 62, 0.001, 0.005, 0.1, 0.2, 0.6, 1.2, vinylFx (0.3f, crushFx (0.3f)))));
        // The Pad's vinyl noise is added before the extra reverb, so the noise is reverberated
        // too.
        s.add (style ("vintage", "Vintage",
            recipe ("Synth", vintage, normal, 48, 62, 0.01, 0.03, 0.25, 0.45, 2.0, 3.0, vinylFx (0.35f)),
            recipe ("Bass", analogbass, normal, 28, 40, 0.004, 0.015, 0.15, 0.3, 1.2, 2.0, vinylFx (0.25f)),
            recipe ("Pad", pad, normal, 48, 60, 0.2, 0.4, 0.6, 1.0, 3.0, 4.5, reverbFx (1.6f, 0.25f, vinylFx (0.3f)))));
        // Drive 0.12 is a gentle curve, k = 1.6; Organ 48–64 chooses 48 or 60.
        s.add (style ("60s", "60s",
            recipe ("Organ", organ, normal, 48, 64, 0.005, 0.02, 0.25, 0.45, 2.0, 3.2, vinylFx (0.4f, driveFx (0.12f))),
            recipe ("Vocal", choir, normal, 55, 67, 0.25, 0.45, 0.7, 1.1, 3.0, 4.5, vinylFx (0.3f)),
            recipe ("Bass", bass, normal, 28, 40, 0.005, 0.015, 0.15, 0.3, 1.4, 2.0, driveFx (0.2f))));
        s.add (style ("70s", "70s",
            recipe ("Bass", analogbass, normal, 28, 40, 0.004, 0.015, 0.15, 0.3, 1.2, 2.0, driveFx (0.18f)),
            recipe ("Keys", analog, normal, 48, 62, 0.01, 0.03, 0.25, 0.45, 2.0, 3.0, vinylFx (0.3f)),
            recipe ("Drums", percussion, normal, 48, 60, 0.001, 0.006, 0.12, 0.22, 0.8, 1.4, vinylFx (0.25f, driveFx (0.1f)))));
        // The Drums are reverbed twice: the variant reverb, then the extra one at size 1.8 and mix
        // 0.3.
        s.add (style ("80s", "80s",
            recipe ("Lead", eighties, delayed, 60, 72, 0.004, 0.015, 0.25, 0.45, 2.0, 3.0, reverbFx (1.4f, 0.2f)),
            recipe ("Bass", analogbass, normal, 28, 40, 0.003, 0.012, 0.15, 0.28, 1.2, 1.8, none),
            recipe ("Drums", taiko, reverbed, 40, 52, 0.001, 0.003, 0.25, 0.4, 1.4, 2.2, reverbFx (1.8f, 0.3f))));
        // Sweep 0.25 blends 0.35 × low-pass with 0.75 × dry.
        s.add (style ("90s", "90s",
            recipe ("Lead", modern, normal, 60, 72, 0.003, 0.01, 0.15, 0.3, 1.6, 2.4, sweepFx (0.25f)),
            recipe ("Bass", analogbass, normal, 28, 40, 0.003, 0.012, 0.15, 0.28, 1.2, 1.8, sweepFx (0.3f)),
            recipe ("Drums", percussion, normal, 48, 62, 0.001, 0.005, 0.1, 0.2, 0.6, 1.2, none)));
        s.add (style ("2000s", "2000s",
            recipe ("Lead", synth, normal, 60, 72, 0.005, 0.02, 0.2, 0.35, 1.8, 2.6, none),
            recipe ("Bass", bass, normal, 28, 40, 0.003, 0.01, 0.15, 0.25, 1.4, 2.0, none),
            recipe ("Pluck", pluck, delayed, 60, 74, 0.001, 0.005, 0.08, 0.18, 0.8, 1.4, none)));
        s.add (style ("2010s", "2010s",
            recipe ("Lead", modern, resonant, 60, 72, 0.003, 0.01, 0.15, 0.3, 1.6, 2.4, sweepFx (0.3f, driveFx (0.2f))),
            recipe ("Bass", analogbass, normal, 26, 38, 0.003, 0.01, 0.15, 0.3, 1.2, 2.0, driveFx (0.3f)),
            recipe ("Drums", percussion, normal, 48, 62, 0.001, 0.005, 0.1, 0.2, 0.6, 1.2, none)));
        s.add (style ("2020s", "2020s",
            recipe ("Bass", analogbass, normal, 24, 36, 0.002, 0.01, 0.25, 0.5, 1.4, 2.2, driveFx (0.25f)),
            recipe ("Melody", bell, delayed, 60, 76, 0.005, 0.02, 0.4, 0.7, 2.0, 3.0, none),
            recipe ("Hi-Hat", shaker, normal, 72, 84, 0.001, 0.004, 0.05, 0.12, 0.3, 0.6, crushFx (0.2f))));
        // The Lead matches the 90s Lead without its sweep.
        s.add (style ("modern", "Modern",
            recipe ("Lead", modern, normal, 60, 72, 0.003, 0.01, 0.15, 0.3, 1.6, 2.4, none),
            recipe ("Bass", analogbass, normal, 26, 38, 0.003, 0.01, 0.15, 0.28, 1.2, 1.8, none),
            recipe ("Drums", percussion, normal, 48, 62, 0.001, 0.005, 0.1, 0.2, 0.6, 1.2, none)));
        s.add (style ("scifi", "Sci-Fi",
            recipe ("Drone", drone, modulated, 24, 40, 0.5, 0.9, 1.0, 1.5, 4.5, 6.5, reverbFx (2.2f, 0.4f, sweepFx (0.4f))),
            recipe ("Metallic", bell, modulated, 55, 72, 0.005, 0.02, 0.4, 0.8, 2.0, 3.5, sweepFx (0.3f)),
            recipe ("Pad", aetherpad, modulated, 48, 60, 0.6, 1.0, 1.0, 1.6, 4.5, 6.5, reverbFx (2.5f, 0.45f))));
        // All three are reverbed twice, with extra-reverb sizes from 2.6 to 2.8 and mixes of 0.5
        // or 0.55.
        s.add (style ("space", "Space",
            recipe ("Drone", drone, reverbed, 24, 36, 0.6, 1.0, 1.0, 1.6, 5.0, 7.0, reverbFx (2.8f, 0.55f)),
            recipe ("Pad", aetherpad, reverbed, 48, 60, 0.6, 1.0, 1.0, 1.6, 5.0, 7.0, reverbFx (2.6f, 0.5f)),
            recipe ("Bell", bell, reverbed, 60, 76, 0.008, 0.03, 0.5, 0.9, 3.0, 4.5, reverbFx (2.8f, 0.55f))));
        // Hit 30–44 is always rooted at 36; drive 0.4 gives k = 3.
        s.add (style ("horror", "Horror",
            recipe ("Drone", drone, modulated, 22, 36, 0.6, 1.0, 1.1, 1.6, 5.0, 7.0, reverbFx (2.0f, 0.35f, driveFx (0.3f))),
            recipe ("Choir", choir, delayed, 48, 62, 0.3, 0.5, 0.8, 1.3, 3.5, 5.0, reverbFx (2.4f, 0.4f)),
            recipe ("Hit", taiko, reverbed, 30, 44, 0.001, 0.004, 0.3, 0.5, 1.8, 2.8, driveFx (0.4f))));
        s.add (style ("love", "Love",
            recipe ("Strings", choir, reverbed, 55, 67, 0.3, 0.5, 0.8, 1.2, 3.5, 5.0, reverbFx (1.8f, 0.3f)),
            recipe ("Flute", flute, normal, 64, 76, 0.04, 0.08, 0.18, 0.35, 2.0, 3.0, none),
            recipe ("Pad", pad, modulated, 48, 60, 0.2, 0.4, 0.6, 1.0, 3.0, 4.5, reverbFx (1.5f, 0.2f))));
        s.add (style ("ambient", "Ambient",
            recipe ("Pad", aetherpad, modulated, 48, 60, 0.7, 1.0, 1.2, 1.6, 5.0, 7.5, reverbFx (2.6f, 0.5f, chorusFx (0.4f))),
            recipe ("Drone", drone, modulated, 24, 36, 0.6, 1.0, 1.1, 1.6, 5.0, 7.5, reverbFx (2.8f, 0.5f)),
            recipe ("Texture", choir, reverbed, 52, 64, 0.4, 0.8, 1.0, 1.5, 4.0, 6.0, reverbFx (3.0f, 0.55f, chorusFx (0.3f)))));
        // Bass 28–43 and Horn 55–70 each have a single candidate, 36 and 60.
        s.add (style ("jazz", "Jazz",
            recipe ("Bass", bass, normal, 28, 43, 0.005, 0.015, 0.15, 0.3, 1.4, 2.2, driveFx (0.1f)),
            recipe ("Horn", flute, resonant, 55, 70, 0.03, 0.07, 0.15, 0.3, 1.8, 2.8, none),
            recipe ("Vibraphone", bell, normal, 60, 76, 0.005, 0.015, 0.5, 0.9, 2.4, 3.5, none)));
        s.add (style ("techno", "Techno",
            recipe ("Bass", analogbass, normal, 26, 38, 0.003, 0.01, 0.12, 0.22, 1.0, 1.6, sweepFx (0.4f, driveFx (0.3f))),
            recipe ("Drums", percussion, normal, 48, 60, 0.001, 0.005, 0.1, 0.2, 0.6, 1.2, driveFx (0.2f)),
            recipe ("Hats", shaker, normal, 72, 84, 0.001, 0.003, 0.04, 0.1, 0.25, 0.5, none)));
        s.add (style ("house", "House",
            recipe ("Bass", bass, normal, 28, 40, 0.003, 0.01, 0.15, 0.25, 1.2, 1.8, sweepFx (0.3f)),
            recipe ("Drums", percussion, normal, 48, 62, 0.001, 0.005, 0.1, 0.2, 0.6, 1.2, none),
            recipe ("Stab", pluck, normal, 55, 70, 0.001, 0.005, 0.08, 0.18, 0.8, 1.4, sweepFx (0.4f))));
        s.add (style ("melodichouse", "Melodic House",
            recipe ("Bass", bass, normal, 28, 40, 0.003, 0.01, 0.15, 0.25, 1.2, 1.8, sweepFx (0.25f)),
            recipe ("Pad", pad, modulated, 48, 60, 0.25, 0.45, 0.7, 1.1, 3.5, 5.0, reverbFx (1.8f, 0.3f, chorusFx (0.35f))),
            recipe ("Melody", pluck, delayed, 60, 74, 0.001, 0.005, 0.1, 0.2, 1.0, 1.6, reverbFx (1.5f, 0.2f))));
        s.add (style ("melodictechno", "Melodic Techno",
            recipe ("Bass", analogbass, normal, 26, 38, 0.003, 0.01, 0.12, 0.22, 1.0, 1.6, sweepFx (0.35f)),
            recipe ("Pad", aetherpad, modulated, 48, 60, 0.6, 1.0, 1.0, 1.5, 4.5, 6.5, reverbFx (2.2f, 0.4f)),
            recipe ("Melody", bell, delayed, 60, 76, 0.005, 0.02, 0.4, 0.7, 2.0, 3.0, reverbFx (1.6f, 0.25f))));
        // Drive 0.08 on the Drums gives k = 1.4, the lightest drive in the catalogue.
        s.add (style ("minimaltechno", "Minimal Techno",
            recipe ("Bass", analogbass, normal, 26, 38, 0.003, 0.01, 0.1, 0.2, 1.0, 1.6, sweepFx (0.2f, driveFx (0.15f))),
            recipe ("Drums", percussion, normal, 48, 60, 0.001, 0.005, 0.1, 0.18, 0.5, 1.0, driveFx (0.08f)),
            recipe ("Hats", shaker, normal, 72, 84, 0.001, 0.003, 0.04, 0.08, 0.25, 0.45, none)));
        // Arp: sweep 0.45 (0.63 × low-pass plus 0.55 × dry), then a small reverb at size 1.3 and
        // mix 0.15.
        s.add (style ("trance", "Trance",
            recipe ("Bass", analogbass, normal, 28, 40, 0.003, 0.01, 0.12, 0.22, 1.0, 1.6, sweepFx (0.3f)),
            recipe ("Pad", aetherpad, modulated, 48, 60, 0.6, 1.0, 1.0, 1.5, 4.5, 6.5, reverbFx (2.4f, 0.45f)),
            recipe ("Arp", pluck, delayed, 60, 76, 0.001, 0.005, 0.08, 0.18, 0.8, 1.4, reverbFx (1.3f, 0.15f, sweepFx (0.45f)))));
        // Glass uses the kalimba type with the variant reverb plus an extra one at size 1.7.
        s.add (style ("renaissance", "Renaissance",
            recipe ("Choir", choir, reverbed, 52, 64, 0.3, 0.5, 0.8, 1.2, 3.5, 5.0, reverbFx (2.0f, 0.35f)),
            recipe ("Glass", kalimba, reverbed, 60, 76, 0.001, 0.005, 0.4, 0.7, 2.0, 3.2, reverbFx (1.7f, 0.3f)),
            recipe ("Flute", flute, normal, 60, 76, 0.03, 0.08, 0.15, 0.3, 2.0, 3.0, none)));
        s.add (style ("ancient", "Ancient",
            recipe ("Drums", taiko, normal, 36, 50, 0.001, 0.004, 0.25, 0.45, 1.2, 2.0, none),
            recipe ("Drone", drone, normal, 24, 36, 0.5, 0.9, 1.0, 1.5, 4.5, 6.5, none),
            recipe ("Flute", flute, normal, 60, 72, 0.04, 0.09, 0.15, 0.3, 2.0, 3.0, none)));
        // On the Lead the sweep runs before the chorus, whatever the nesting.
        s.add (style ("future", "Future",
            recipe ("Lead", bell, modulated, 60, 72, 0.005, 0.02, 0.3, 0.6, 2.0, 3.0, sweepFx (0.25f, chorusFx (0.3f))),
            recipe ("Bass", analogbass, normal, 26, 38, 0.003, 0.01, 0.12, 0.25, 1.2, 1.8, sweepFx (0.4f)),
            recipe ("Pad", aetherpad, modulated, 48, 60, 0.6, 1.0, 1.0, 1.5, 4.5, 6.5, reverbFx (2.2f, 0.4f, chorusFx (0.5f)))));
        // clang-format on

        return s;
    }
} // namespace

const juce::Array<SoundStyle>& ProceduralSoundGenerator::getStyles()
{
    // Never destroyed, as the sound tables (see getSoundDefinitions).
    static const auto* const styles = new juce::Array<SoundStyle> (buildStyles());
    return *styles;
}

SoundRenderSpec ProceduralSoundGenerator::createSpecFromRecipe (const InstrumentRecipe& recipe, juce::Random& random,
                                                                int variety, int seed)
{
    // The draw order is part of the result: the same generator state always yields the same spec.
    // variation is 1 to 5.
    SoundRenderSpec spec;
    spec.soundType = recipe.soundType;
    spec.variant = recipe.variant;
    spec.variation = 1 + random.nextInt (5);

    juce::Array<int> cs;

    // Candidates are the multiples of 12 from lowNote up to highNote: lowNote 55 starts at (66 /
    // 12) × 12 = 60, so 55–72 gives 60 and 72.
    for (int note = ((recipe.lowNote + 11) / 12) * 12; note <= recipe.highNote; note += 12)
        cs.add (note);

    if (! cs.isEmpty())
    {
        spec.rootNote = cs[random.nextInt (cs.size())];
    }
    else
    {
        // Used only when no multiple of 12 lies in range: the midpoint rounded to the nearest one,
        // e.g. 61–70 gives 65, 5.42 octaves, so 60. This branch makes no draw, which shifts every
        // later draw.
        const int h = (recipe.lowNote + recipe.highNote) / 2;
        spec.rootNote = juce::jlimit (0, 127, 12 * (int) std::round (h / 12.0));
    }

    // Each time is uniform in [min, max): a draw of 0.5 on 0.001–0.01 gives 0.0055 s.
    spec.attackSeconds = random.nextDouble() * (recipe.attackMax - recipe.attackMin) + recipe.attackMin;
    spec.releaseSeconds = random.nextDouble() * (recipe.releaseMax - recipe.releaseMin) + recipe.releaseMin;
    spec.lengthSeconds = random.nextDouble() * (recipe.lengthMax - recipe.lengthMin) + recipe.lengthMin;
    spec.variety = variety;
    // A seed of 0 passes through and makes renderSound use the clock.
    spec.seed = seed;

    // Only positive amounts are stored, matching the 0 fallback in renderSound.
    if (recipe.driveAmount > 0.0f)
        spec.effectAmounts.set ("driveAmount", recipe.driveAmount);
    if (recipe.filterSweepAmount > 0.0f)
        spec.effectAmounts.set ("filterSweepAmount", recipe.filterSweepAmount);
    if (recipe.bitcrushAmount > 0.0f)
        spec.effectAmounts.set ("bitcrushAmount", recipe.bitcrushAmount);
    if (recipe.vinylNoiseAmount > 0.0f)
        spec.effectAmounts.set ("vinylNoiseAmount", recipe.vinylNoiseAmount);
    if (recipe.chorusAmount > 0.0f)
        spec.effectAmounts.set ("chorusAmount", recipe.chorusAmount);

    if (recipe.extraReverbMix > 0.0f)
    {
        // The size is stored only with a mix: without one the extra reverb never runs, and
        // renderSound falls back to size 1.
        spec.effectAmounts.set ("reverbSizeMultiplier", recipe.reverbSizeMultiplier);
        spec.effectAmounts.set ("extraReverbMix", recipe.extraReverbMix);
    }

    return spec;
}

} // namespace tovrin::audio
