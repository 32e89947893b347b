// The search of a site exported by dbkd html. The index parts, loaded
// before this script, each push a list of [page, title, words] into
// window.dbkSearch. A query of words finds the entries that hold every
// one of them, or a word that begins with it; "search.html?q=words" runs
// the search as the page loads, so that it works from file:// too.
(function () {
  "use strict";

  // Letters and digits make words, ASCII letters in lower case: the rule
  // by which dbkd wrote the index.
  function isWordCode(c) {
    if ((c >= 97 && c <= 122) || (c >= 65 && c <= 90) || (c >= 48 && c <= 57)) return true;
    if (c === 0xaa || c === 0xb5 || c === 0xba) return true;
    if (c >= 0xc0 && c <= 0x24f) return c !== 0xd7 && c !== 0xf7;
    return c >= 0x370 && c <= 0x3ff;
  }

  function wordsOf(text) {
    var words = [], word = "";
    for (var i = 0; i <= text.length; i++) {
      var c = i < text.length ? text.charCodeAt(i) : 32;
      if (isWordCode(c)) {
        word += c >= 65 && c <= 90 ? String.fromCharCode(c + 32) : text.charAt(i);
      } else if (word) {
        words.push(word);
        word = "";
      }
    }
    return words;
  }

  // Whether a word of the list begins with `term`.
  function holds(words, term) {
    for (var i = 0; i < words.length; i++) if (words[i].lastIndexOf(term, 0) === 0) return true;
    return false;
  }

  var entries = [];
  (window.dbkSearch || []).forEach(function (part) { entries = entries.concat(part); });

  var query = new URLSearchParams(window.location.search).get("q") || "";
  var input = document.getElementById("query");
  var summary = document.getElementById("summary");
  var list = document.getElementById("hits");
  input.value = query;
  var terms = wordsOf(query);
  if (terms.length === 0) return;

  var hits = [];
  entries.forEach(function (entry) {
    var words = entry[2] ? entry[2].split(" ") : [];
    for (var t = 0; t < terms.length; t++) if (!holds(words, terms[t])) return;
    // Entries whose title holds the words come first.
    var titleWords = wordsOf(entry[1]);
    var score = 0;
    for (var u = 0; u < terms.length; u++) if (holds(titleWords, terms[u])) score++;
    hits.push({ entry: entry, score: score, order: hits.length });
  });
  hits.sort(function (a, b) { return b.score - a.score || a.order - b.order; });

  var shown = Math.min(hits.length, 500);
  summary.textContent = hits.length === 0 ? "No entry holds \u201c" + query + "\u201d." :
    hits.length + (hits.length === 1 ? " entry holds \u201c" : " entries hold \u201c") + query + "\u201d" +
    (shown < hits.length ? "; the first " + shown + " are listed." : ".");
  for (var h = 0; h < shown; h++) {
    var item = document.createElement("li");
    var link = document.createElement("a");
    link.href = hits[h].entry[0] + ".html";
    link.textContent = hits[h].entry[1];
    item.appendChild(link);
    list.appendChild(item);
  }
})();
