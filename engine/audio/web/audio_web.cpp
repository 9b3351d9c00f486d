// Sound in the browser: one Web Audio context, each clip an AudioBuffer, each source a channel
// that plays its clip through a gain of its own. Browsers start an audio context suspended until
// the player first touches the page; it is resumed then, and suspended while the tab is hidden.
// Without Web Audio the game goes on silent (logged once). (The JavaScript here uses == rather
// than ===: clang-format would split the latter.)
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"

namespace engine::audio {

struct AudioClip::Chunk {
  int id = 0;  // the clip's AudioBuffer in Module.tsAudio.clips
  uint64_t generation = 0;
};

namespace {

EM_JS(int, ts_audio_open, (), {
  const Ctx = window.AudioContext || window.webkitAudioContext;
  if (!Ctx) return 0;
  let ctx;
  try {
    ctx = new Ctx();
  } catch (e) {
    return 0;
  }
  const a = {ctx : ctx, clips : {}, channels : {}, paused : false};
  const wake = function() {
    if (!a.paused && ctx.state == 'suspended') ctx.resume();
  };
  a.listeners = [ [ 'pointerdown', wake ], [ 'touchend', wake ], [ 'keydown', wake ] ];
  a.onVisibility = function() {
    if (document.hidden) {
      ctx.suspend();
    } else {
      wake();
    }
  };
  a.listeners.push([ 'visibilitychange', a.onVisibility ]);
  for (let i = 0; i < a.listeners.length; ++i)
    window.addEventListener(a.listeners[i][0], a.listeners[i][1], true);
  Module['tsAudio'] = a;
  return 1;
});

EM_JS(void, ts_audio_close, (), {
  const a = Module['tsAudio'];
  if (!a) return;
  for (let i = 0; i < a.listeners.length; ++i)
    window.removeEventListener(a.listeners[i][0], a.listeners[i][1], true);
  a.ctx.close();
  delete Module['tsAudio'];
});

EM_JS(void, ts_audio_clip, (int id, const int16_t* pcm, int count, int rate), {
  const a = Module['tsAudio'];
  const buffer = a.ctx.createBuffer(1, Math.max(count, 1), rate);
  const out = buffer.getChannelData(0);
  const src = HEAP16.subarray(pcm >> 1, (pcm >> 1) + count);
  for (let i = 0; i < count; ++i) out[i] = src[i] / 32768;
  a.clips[id] = buffer;
});

EM_JS(void, ts_audio_forget, (int id), {
  const a = Module['tsAudio'];
  if (a) delete a.clips[id];
});

EM_JS(void, ts_audio_stop, (int channel), {
  const a = Module['tsAudio'];
  const c = a && a.channels[channel];
  if (!c) return;
  delete a.channels[channel];
  c.node.onended = null;
  try {
    c.node.stop();
  } catch (e) {
  }
});

EM_JS(void, ts_audio_play, (int channel, int clip, float volume), {
  const a = Module['tsAudio'];
  const old = a.channels[channel];
  if (old) {
    old.node.onended = null;
    try {
      old.node.stop();
    } catch (e) {
    }
  }
  const node = a.ctx.createBufferSource();
  node.buffer = a.clips[clip];
  const gain = a.ctx.createGain();
  gain.gain.value = volume;
  node.connect(gain).connect(a.ctx.destination);
  const entry = {node : node};
  node.onended = function() {
    if (a.channels[channel] == entry) delete a.channels[channel];
  };
  a.channels[channel] = entry;
  node.start();
});

EM_JS(int, ts_audio_playing, (int channel), {
  const a = Module['tsAudio'];
  return a && a.channels[channel] ? 1 : 0;
});

EM_JS(void, ts_audio_pause, (int paused), {
  const a = Module['tsAudio'];
  if (!a) return;
  a.paused = !!paused;
  if (paused) {
    a.ctx.suspend();
  } else if (!document.hidden) {
    a.ctx.resume();
  }
});

bool g_open = false;
bool g_muted = false;
bool g_tried = false;
uint64_t g_generation = 1;
int g_next_channel = 0;
int g_next_clip = 1;

// The clip's buffer on the context that is open now.
int BufferFor(AudioClip& clip) {
  if (clip.chunk && clip.chunk->generation == g_generation) return clip.chunk->id;
  if (!clip.chunk) clip.chunk = new AudioClip::Chunk;
  clip.chunk->id = g_next_clip++;
  clip.chunk->generation = g_generation;
  ts_audio_clip(clip.chunk->id, clip.Samples().data(), static_cast<int>(clip.Samples().size()),
                AudioClip::kRate);
  return clip.chunk->id;
}

}  // namespace

AudioClip::~AudioClip() {
  if (!chunk) return;
  if (g_open && chunk->generation == g_generation) ts_audio_forget(chunk->id);
  delete chunk;
  chunk = nullptr;
}

namespace device {

bool Ensure() {
  if (g_open) return true;
  Engine* e = Engine::CurrentOrNull();
  if (!e || e->Headless() || g_tried) return false;
  g_tried = true;
  if (!ts_audio_open()) {
    Log::Warning("no sound: this browser has no Web Audio");
    return false;
  }
  g_open = true;
  return true;
}

bool IsOpen() {
  return g_open;
}

void SetPaused(bool paused) {
  if (g_open) ts_audio_pause(paused ? 1 : 0);
}

// Muted, every cue plays silently (its channel still cuts the one before).
void SetMuted(bool muted) {
  g_muted = muted;
}

bool IsMuted() {
  return g_muted;
}

void Close() {
  if (g_open) {
    ts_audio_close();
    ++g_generation;  // buffers made on this context are gone with it
  }
  g_open = false;
  g_tried = false;
  g_next_channel = 0;
}

}  // namespace device

void AudioSource::Play() {
  ++plays_;
  if (!clip_ || !device::Ensure()) return;
  const int buffer = BufferFor(*clip_);
  if (!HasChannel()) {
    channel_ = g_next_channel++;
    channel_device_ = g_generation;
  }
  ts_audio_play(channel_, buffer, g_muted ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
}

bool AudioSource::HasChannel() const {
  return g_open && channel_ >= 0 && channel_device_ == g_generation;
}

void AudioSource::Stop() {
  if (HasChannel()) ts_audio_stop(channel_);
}

bool AudioSource::IsPlaying() const {
  return HasChannel() && ts_audio_playing(channel_);
}

}  // namespace engine::audio
