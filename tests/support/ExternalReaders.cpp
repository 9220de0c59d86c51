/*
 * Reads audio and JSON files back with programs outside this one, so tests can check what was
 * written without relying on the code that wrote it. Every reader goes through runProgram, which
 * runs python3, soxi or sox and returns what they printed. That text is empty when a program could
 * not start or timed out. readSamplesWithSox chains two runs: soxi gets the channel count, then
 * sox writes raw floats to a temporary file.
 */
#include "support/ExternalReaders.h"

namespace nuvel::test
{
juce::String runProgram (const juce::StringArray& arguments, int timeoutMs)
{
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    auto output = process.readAllProcessOutput();

    // Output is read first, then the process gets timeoutMs to end; one still running is killed
    // and its output dropped, so the caller sees the same empty text as for a failed start.
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return {};
    }

    return output;
}

juce::String readWavChunksIndependently (const juce::File& wavFile)
{
    // Walks the RIFF chunks in file order, skipping the pad byte after any odd-sized chunk or INFO
    // entry (a 5-byte entry advances 8 + 5 + 1 = 14 bytes); the unity note is the 32-bit
    // little-endian value at body bytes 12 to 16, and each INFO text stops at its first NUL.
    static const char* const script = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[0:4] == b'RIFF' and data[8:12] == b'WAVE'
pos = 12
while pos + 8 <= len(data):
    cid = data[pos:pos+4]
    size = struct.unpack('<I', data[pos+4:pos+8])[0]
    body = data[pos+8:pos+8+size]
    if cid == b'smpl':
        print('unity=%d' % struct.unpack('<I', body[12:16])[0])
    elif cid == b'LIST' and body[0:4] == b'INFO':
        p = 4
        while p + 8 <= len(body):
            key = body[p:p+4].decode('ascii')
            n = struct.unpack('<I', body[p+4:p+8])[0]
            print('%s=%s' % (key, body[p+8:p+8+n].split(b'\0')[0].decode('utf-8')))
            p += 8 + n + (n & 1)
    pos += 8 + size + (size & 1)
)PY";

    // Uses the 60 s default; a file that is not RIFF/WAVE fails the assert, and the traceback
    // python3 prints on standard error becomes the returned text.
    return runProgram ({ "python3", "-c", script, wavFile.getFullPathName() });
}

juce::String soxiValue (const juce::File& file, const juce::String& option)
{
    return runProgram ({ "soxi", "-" + option, file.getFullPathName() }).trim();
}

juce::AudioBuffer<float> readSamplesWithSox (const juce::File& file)
{
    // A file soxi cannot read gives empty or non-numeric text, which getIntValue turns into 0 and
    // the check below into an empty buffer.
    const int channels = soxiValue (file, "c").getIntValue();
    const juce::TemporaryFile raw ("f32");

    if (channels < 1)
        return {};

    // Writes headerless 32-bit little-endian floats, channels interleaved; sox's own printed text
    // is not looked at, only whether the raw file loads below.
    runProgram ({ "sox", file.getFullPathName(), "-t", "f32", "-e", "floating-point", "-L", raw.getFile().getFullPathName() });

    juce::MemoryBlock data;

    if (! raw.getFile().loadFileAsData (data))
        return {};

    // Whole frames only: 2 channels and 16004 bytes give 16004 / 8 = 2000 frames, the last 4 bytes
    // ignored.
    const auto frames = (int) (data.getSize() / (sizeof (float) * (size_t) channels));
    juce::AudioBuffer<float> samples (channels, frames);
    juce::MemoryInputStream in (data, false);

    // Frame after frame, one value per channel; readFloat reads little-endian, matching sox's -L.
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            samples.setSample (ch, i, in.readFloat());

    return samples;
}

juce::String findJsonStringIndependently (const juce::String& jsonText, const juce::String& wanted)
{
    // Python's reader is strict: it refuses escapes JSON does not define and raw control
    // characters inside strings. Both texts travel as UTF-8 files, so nothing is lost on a
    // command line.
    static const char* const script = R"PY(
import json, sys
text = open(sys.argv[1], 'rb').read().decode('utf-8')
wanted = open(sys.argv[2], 'rb').read().decode('utf-8')
try:
    value = json.loads(text)
except ValueError as e:
    print('invalid: %s' % e)
    sys.exit(0)
def walk(v):
    if isinstance(v, str):
        return v == wanted
    if isinstance(v, list):
        return any(walk(x) for x in v)
    if isinstance(v, dict):
        return any(walk(x) for x in v.values())
    return False
print('found' if walk(value) else 'missing')
)PY";

    const juce::TemporaryFile jsonFile ("json"), wantedFile ("txt");

    // Written as plain UTF-8 with no byte-order mark and line endings left as they are; a failed
    // write returns a text that is none of the script's three answers.
    if (! jsonFile.getFile().replaceWithText (jsonText, false, false, nullptr) || ! wantedFile.getFile().replaceWithText (wanted, false, false, nullptr))
        return "could not write the texts";

    // Trimmed to drop the newline print adds; empty when python3 could not run or timed out.
    return runProgram ({ "python3", "-c", script, jsonFile.getFile().getFullPathName(), wantedFile.getFile().getFullPathName() }).trim();
}

} // namespace nuvel::test
