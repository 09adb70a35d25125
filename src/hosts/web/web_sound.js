// The speaker (built into the module with --pre-js, after web_keyboard.js): the samples the back
// end renders, played by Web Audio one block after another. The sound switch mutes and unmutes at
// once without changing what is played when (the game's timing is the same either way), and the
// page remembers it. While the page is hidden the sound is suspended with the machine's clock.
(function (page) {
  'use strict';
  // Sound is handed to the browser a little ahead of when it is to be heard.
  const AUDIO_LEAD = 0.02;
  const MUTED = 'qvz-muted';
  let audio = null;
  let volume = null;
  let audioEnd = 0;
  // Whether the page suspended the sound because it was hidden.
  let held = false;
  let muted = false;
  try {
    muted = window.localStorage.getItem(MUTED) === '1';
  } catch (err) {
    // A page without storage starts with sound.
  }

  // Browsers play sound only after a key press or a click on the page.
  page.startAudio = function () {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try {
        audio = new Context();
      } catch (err) {
        return;
      }
      volume = audio.createGain();
      volume.gain.value = muted ? 0 : 1;
      volume.connect(audio.destination);
    }
    if (audio.state !== 'running' && !held) audio.resume().catch(function () {});
  };

  page.audioState = function () {
    return audio ? audio.state : 'none';
  };

  // Seconds handed over and not yet played; -1 while the page may not play sound. While it is
  // held for a hidden page, the time stands still with the clock.
  page.audioAhead = function () {
    if (!audio || (audio.state !== 'running' && !held)) return -1;
    return Math.max(0, audioEnd - audio.currentTime);
  };

  page.audioPlay = function (samples, rate) {
    const buffer = audio.createBuffer(1, samples.length, rate);
    buffer.copyToChannel(samples, 0);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(volume);
    const at = Math.max(audioEnd, audio.currentTime + AUDIO_LEAD);
    source.start(at);
    audioEnd = at + samples.length / rate;
    const sound = page.sound;
    sound.buffers += 1;
    for (let i = 0; i < samples.length; ++i) sound.peak = Math.max(sound.peak, Math.abs(samples[i]));
    if (sound.kept) sound.kept.push(Array.from(samples));
  };

  page.isMuted = function () {
    return muted;
  };

  function showSwitch() {
    const button = page.$('sound');
    if (!button) return;
    button.textContent = muted ? 'Sound off' : 'Sound on';
    button.setAttribute('aria-pressed', muted ? 'false' : 'true');
  }

  function toggleMute() {
    muted = !muted;
    if (volume) volume.gain.setValueAtTime(muted ? 0 : 1, audio.currentTime);
    try {
      window.localStorage.setItem(MUTED, muted ? '1' : '0');
    } catch (err) {
      // Kept for this visit only.
    }
    showSwitch();
  }

  page.onHidden(function (hidden) {
    if (!audio) return;
    if (hidden && audio.state === 'running') {
      held = true;
      audio.suspend().catch(function () {});
    } else if (!hidden && held) {
      // Held until it runs again, so that the back end never takes it for sound lost.
      const release = function () {
        if (page.hiddenSince >= 0) audio.suspend().catch(function () {});
        else held = false;
      };
      audio.resume().then(release, release);
    }
  });

  page.ready(function () {
    window.addEventListener('pointerdown', page.startAudio, true);
    page.button('sound', function () {
      page.startAudio();
      toggleMute();
    });
    showSwitch();
  });
})(QvzPage);
