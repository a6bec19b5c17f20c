// Shared by the fixture pages: the bridge as window.bridge, its answers in window.results, and
// the look: a few goods cards below the page's text.
document.addEventListener('DOMContentLoaded', function () {
  var style = document.createElement('style');
  style.textContent = 'body { font-family: sans-serif; margin: 32px; background: #f6f7f9; color: #333; }' +
    '.card { display: inline-block; width: 180px; height: 120px; margin: 12px; background: #fff;' +
    ' border: 1px solid #dde; }';
  document.head.appendChild(style);
  var cards = document.createElement('div');
  for (var i = 0; i < 4; ++i) {
    var card = document.createElement('span');
    card.className = 'card';
    cards.appendChild(card);
  }
  document.body.appendChild(cards);
});
window.results = window.results || {};
if (window.qt && window.qt.webChannelTransport && window.QWebChannel) {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.jsAccessObject;
    window.bridge = bridge;
    results.loading = [];
    bridge.SigNotifyJSgetImage.connect(function (json) { results.image = json; });
    bridge.SigNotifyJSshowLoading.connect(function (json) { results.loading.push(json); });
    bridge.SigNotifyJsgetZavGoodsByZavCode.connect(function (json) { results.goods = json; });
    results.ready = true;
  });
} else {
  results.ready = 'no transport';
}
