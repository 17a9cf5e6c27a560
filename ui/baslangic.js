(function () {
  "use strict";
  document.title = "Pirsel";
})();
