// The screen (built into the module with --pre-js, after web_page.js). The game's 640 x 480
// picture is kept in the canvas #screen as it was drawn, and shown in #view as large as its box
// allows, keeping 4:3: enlarged first by a whole factor with every pixel a square of whole pixels,
// then scaled the rest of the way by the browser with smoothing, so that no column of the game is
// wider than its neighbour and edges stay sharp. At a whole scale nothing is smoothed at all.
// Only what the game changed is drawn.
(function (page) {
  'use strict';
  const W = 640;
  const H = 480;
  const $ = page.$;
  let screen = null;
  let context = null;
  let image = null;
  let view = null;
  let viewContext = null;
  let factor = 0;
  let shotSecond = '';
  let shotCount = 0;

  // The whole factor for a scale: the whole number below it while the smoothing enlarges by at
  // most a quarter more (an edge blurs over at most 1.25 device pixels), else the one above it,
  // which the smoothing shrinks (an edge stays within one device pixel). Below 1.25 times the
  // whole number the larger picture would cost more to show than it gains.
  function wholeFactor(scale) {
    const below = Math.max(1, Math.floor(scale + 0.01));
    return scale / below <= 1.25 ? below : below + 1;
  }

  // Sizes #view to the largest 4:3 rectangle of device pixels in its box, centred on whole
  // device pixels, and enlarges the picture into it anew when the whole factor changes.
  function fit() {
    if (!view) return;
    const box = $('screen-box');
    const ratio = window.devicePixelRatio || 1;
    const room = box.getBoundingClientRect();
    const across = Math.floor(room.width * ratio);
    const down = Math.floor(room.height * ratio);
    const scale = Math.max(Math.min(across / W, down / H), 0.25);
    const width = Math.round(W * scale);
    const height = Math.round(H * scale);
    const left = Math.round(room.left * ratio + (across - width) / 2) - room.left * ratio;
    const top = Math.round(room.top * ratio + (down - height) / 2) - room.top * ratio;
    view.style.width = width / ratio + 'px';
    view.style.height = height / ratio + 'px';
    view.style.left = left / ratio + 'px';
    view.style.top = top / ratio + 'px';
    const whole = wholeFactor(scale);
    if (whole !== factor) {
      factor = whole;
      view.width = W * factor;
      view.height = H * factor;
      // The low-latency path: a browser drawing without a graphics card then does not copy the
      // whole enlarged picture for each frame (docs/performance.md).
      viewContext = view.getContext('2d', {alpha: false, desynchronized: true});
      viewContext.imageSmoothingEnabled = false;
      viewContext.drawImage(screen, 0, 0, W, H, 0, 0, W * factor, H * factor);
    }
  }
  page.fit = fit;

  page.openDisplay = function () {
    document.body.classList.add('running');
    fit();
  };

  page.present = function (ptr, x, y, w, h) {
    if (!context) return;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.ptr !== ptr) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, W * H * 4), W, H);
      image.ptr = ptr;
    }
    context.putImageData(image, 0, 0, x, y, w, h);
    if (viewContext) {
      const f = factor;
      viewContext.drawImage(screen, x, y, w, h, x * f, y * f, w * f, h * f);
    }
    const now = performance.now();
    if (page.times.firstFrame === undefined) page.times.firstFrame = now;
    if (page.menuDrawn && page.times.menuFrame === undefined) page.times.menuFrame = now;
  };

  // The whole page full screen, or back.
  page.toggleFullscreen = function () {
    const root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(function () {});
    }
  };

  // The screen as a PNG download, named as the desktop build names its screenshots.
  function screenshot() {
    if (!screen) return;
    const d = new Date();
    const two = function (n) {
      return String(n).padStart(2, '0');
    };
    const second = '' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' +
        two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
    shotCount = second === shotSecond ? shotCount + 1 : 1;
    shotSecond = second;
    const name = 'qvz-' + second + (shotCount > 1 ? '-' + shotCount : '') + '.png';
    screen.toBlob(function (blob) {
      if (!blob) return;
      page.download(blob, name);
      page.screenshots += 1;
    }, 'image/png');
  }
  page.screenshot = screenshot;

  // `blob` downloaded as a file `name`.
  page.download = function (blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () {
      URL.revokeObjectURL(link.href);
    }, 60000);
  };

  // A button of the page: `action` on a click, and the focus handed back to the page, so that
  // the keys go on reaching the game.
  page.button = function (id, action) {
    const button = $(id);
    if (!button) return;
    button.addEventListener('click', function () {
      action();
      button.blur();
    });
  };

  page.ready(function () {
    screen = $('screen');
    context = screen.getContext('2d', {alpha: false});
    view = $('view');
    page.button('shot', screenshot);
    page.button('full', page.toggleFullscreen);
    const refit = function () {
      fit();
    };
    if (window.ResizeObserver) new ResizeObserver(refit).observe($('screen-box'));
    window.addEventListener('resize', refit);
    document.addEventListener('fullscreenchange', function () {
      document.body.classList.toggle('full', !!document.fullscreenElement);
      fit();
    });
    fit();
  });
})(QvzPage);
