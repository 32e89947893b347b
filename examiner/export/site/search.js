// The script of every page of a site exported by dbkd html.
//
// On the search page ("search.html?q=words&p=2") it loads the parts of the
// index that the query's words need, as scripts (a page opened from
// file:// may not fetch a file), ranks the entries that hold the words,
// and lists them a page of hits at a time, each with the line of its text
// where the words first stand. On a library's search page, whose
// guides.js called dbkSearch.guides([{folder, title, file}, ...]) first,
// it does the same over every guide's index and says which guide each hit
// is in (such a page loads this script before guides.js). On any other page opened with "?q=words" it marks the words and
// brings the first into view. On every page one menu is open at a time,
// and an open menu stays inside the screen.
(function () {
  "use strict";

  var hitsPerPage = 20;
  var snippetWidth = 120;

  // The words of a text by the rule dbkd wrote the index by: letters and
  // digits, ASCII letters in lower case; a number as the interrupt list
  // writes one (upper-case hexadecimal digits, a lower-case h: 4Ch, FFFFh)
  // without its h. Each word with where it stands in the text.
  function isWordCode(c) {
    if ((c >= 97 && c <= 122) || (c >= 65 && c <= 90) || (c >= 48 && c <= 57)) return true;
    if (c === 0xaa || c === 0xb5 || c === 0xba) return true;
    if (c >= 0xc0 && c <= 0x24f) return c !== 0xd7 && c !== 0xf7;
    return c >= 0x370 && c <= 0x3ff;
  }

  function indexWord(word) {
    var head = word.slice(0, -1);
    if (word.length >= 2 && word.charAt(word.length - 1) === "h" && /^[0-9A-F]+$/.test(head) &&
        (/[0-9]/.test(head) || head.length >= 2)) word = head;
    return word.replace(/[A-Z]+/g, function (s) { return s.toLowerCase(); });
  }

  function wordsOf(text) {
    var words = [], start = -1;
    for (var i = 0; i <= text.length; i++) {
      var inWord = i < text.length && isWordCode(text.charCodeAt(i));
      if (inWord && start < 0) start = i;
      if (!inWord && start >= 0) {
        words.push({ word: indexWord(text.slice(start, i)), start: start, end: i });
        start = -1;
      }
    }
    return words;
  }

  // A term of the query and the words it matches: itself, and, where the
  // user typed a number with its h in any case ("4ch", "ffffh"), the
  // number alone as the index holds it. A term of one character matches
  // whole words only; a longer one also the words it begins.
  function termOf(word) {
    var t = word.word, forms = [t];
    var head = t.slice(0, -1);
    if (t.length >= 2 && t.charAt(t.length - 1) === "h" && /^[0-9a-f]+$/.test(head) &&
        (/[0-9]/.test(head) || head.length >= 2)) forms.push(head);
    return { forms: forms };
  }

  // How a word of a text matches a term: 2 whole, 1 the start, 0 not.
  function matchOf(word, term) {
    var best = 0;
    term.forms.forEach(function (form) {
      if (word === form) best = 2;
      else if (best === 0 && form.length >= 2 && word.lastIndexOf(form, 0) === 0) best = 1;
    });
    return best;
  }

  // The part of the index that holds the words a form begins with, named
  // as dbkd names it: the first two characters where both are ASCII, the
  // first and "_" where only that one is, and "_" and the hexadecimal of
  // the first character's first two bytes of UTF-8 otherwise.
  function partKey(form) {
    var ascii = /^[a-z0-9]$/;
    var first = form.charAt(0), second = form.charAt(1);
    if (ascii.test(first)) return form.length === 1 ? first : ascii.test(second) ? first + second : first + "_";
    return "_" + encodeURIComponent(first).replace(/%/g, "").slice(0, 4).toLowerCase();
  }

  // Text with the words that match a term marked, as nodes: text nodes and
  // <mark> elements, never markup made of the text.
  function appendMarked(parent, text, terms) {
    var at = 0, first = null;
    wordsOf(text).forEach(function (w) {
      for (var t = 0; t < terms.length; t++) {
        if (!matchOf(w.word, terms[t])) continue;
        if (w.start > at) parent.appendChild(document.createTextNode(text.slice(at, w.start)));
        var mark = document.createElement("mark");
        mark.textContent = text.slice(w.start, w.end);
        parent.appendChild(mark);
        if (!first) first = mark;
        at = w.end;
        return;
      }
    });
    if (at < text.length) parent.appendChild(document.createTextNode(text.slice(at)));
    return first;
  }

  // Where the first word that matches a term stands, -1 when none does.
  function firstMatch(text, terms) {
    var words = wordsOf(text);
    for (var i = 0; i < words.length; i++)
      for (var t = 0; t < terms.length; t++) if (matchOf(words[i].word, terms[t])) return words[i].start;
    return -1;
  }

  function termsOfQuery(query) {
    var terms = [], seen = Object.create(null);  // {} would hold "constructor" already
    wordsOf(query).forEach(function (w) {
      var term = termOf(w);
      if (seen[term.forms[0]]) return;
      seen[term.forms[0]] = true;
      terms.push(term);
    });
    return terms;
  }

  // --- Scripts loaded one after another: what each hands to dbkSearch
  // belongs to the guide whose turn it is.
  var search = window.dbkSearch = window.dbkSearch || {};
  var loading = null;  // the guide whose scripts are being loaded

  function loadScripts(sources, done) {
    if (sources.length === 0) { done(); return; }
    var script = document.createElement("script");
    script.src = sources[0];
    // Left in the page, which then tells which parts a query read.
    script.onload = script.onerror = function () { loadScripts(sources.slice(1), done); };
    document.head.appendChild(script);
  }

  search.guides = function (list) { search.guideList = list; };
  search.index = function (table) { if (loading) loading.table = table; };
  search.part = function (key, chunk, words) { if (loading) loading.parts.push(words); };
  search.pages = function (number, records) { if (loading) loading.pages[number] = records; };

  function forEachGuide(guides, work, done) {
    var g = 0;
    (function next() {
      if (g >= guides.length) { loading = null; done(); return; }
      loading = guides[g++];
      work(loading, next);
    })();
  }

  // --- The ranking. Each term's best place in an entry: a whole word of
  // the title, a word of the title that it begins, a whole word of the
  // text, a word of the text that it begins.
  function placeScore(whole, inTitle) { return inTitle ? (whole ? 8 : 6) : (whole ? 4 : 2); }

  // The entries of one guide that hold a term, from its loaded parts.
  function matchesOfTerm(guide, term) {
    var found = {};
    guide.parts.forEach(function (words) {
      Object.keys(words).forEach(function (word) {
        var match = matchOf(word, term);
        if (!match) return;
        var numbers = words[word], page = 0;
        for (var i = 0; i + 1 < numbers.length; i += 2) {
          page += numbers[i];
          var line = Math.floor(numbers[i + 1] / 16), titlePlace = numbers[i + 1] % 16;
          var score = placeScore(match === 2, titlePlace > 0);
          var old = found[page];
          if (!old) {
            found[page] = { score: score, line: line, titlePlace: titlePlace };
            continue;
          }
          if (score > old.score) { old.score = score; old.titlePlace = titlePlace; }
          if (line > 0 && (old.line === 0 || line < old.line)) old.line = line;
        }
      });
    });
    return found;
  }

  function hitsOfGuide(guide, terms, guideNumber) {
    var byPage = {};
    terms.forEach(function (term, t) {
      var found = matchesOfTerm(guide, term);
      Object.keys(found).forEach(function (page) {
        var hit = byPage[page];
        if (!hit) {
          hit = byPage[page] = { guide: guide, guideNumber: guideNumber, page: +page, terms: 0, score: 0,
                                 line: 0, places: [] };
        }
        var f = found[page];
        hit.terms++;
        hit.score += f.score;
        hit.places[t] = f.titlePlace;
        if (f.line > 0 && (hit.line === 0 || f.line < hit.line)) hit.line = f.line;
      });
    });
    return Object.keys(byPage).map(function (page) {
      var hit = byPage[page];
      hit.titled = titledBy(hit.places, terms.length);
      return hit;
    });
  }

  // Whether the query names the entry as its title does: every word in
  // the title, one after another in the query's order (2 at the title's
  // start, as "Int 21" heads "Int 21 4C-- ...", 1 elsewhere), else 0.
  function titledBy(places, count) {
    if (count < 2) return 0;
    for (var t = 0; t < count; t++) if (!places[t] || (t > 0 && places[t] !== places[t - 1] + 1)) return 0;
    return places[0] === 1 ? 2 : 1;
  }

  // All words before some, the query's title before others, better
  // places before worse, then the guides' and the entries' order.
  function byRank(a, b) {
    return b.terms - a.terms || b.titled - a.titled || b.score - a.score || a.guideNumber - b.guideNumber ||
      a.page - b.page;
  }

  // --- The search page.
  function quoted(text) { return "\u201c" + text + "\u201d"; }

  function summaryText(query, every, some) {
    var q = quoted(query);
    if (every === 0 && some === 0) return "No entry holds " + q + ".";
    var text = every === 0 ? "No entry holds every word of " + q :
      every + (every === 1 ? " entry holds " : " entries hold ") + q;
    if (some > 0) text += "; " + some + (every === 0 ? "" : " more") +
      (some === 1 ? " holds some of its words" : " hold some of its words");
    return text + ".";
  }

  function searchPageLink(query, page) {
    return "search.html?q=" + encodeURIComponent(query) + (page > 1 ? "&p=" + page : "");
  }

  function showPaging(nav, query, page, pageCount, first, last, total) {
    if (pageCount <= 1) return;
    var add = function (text, target, rel) {
      var link = document.createElement("a");
      link.href = searchPageLink(query, target);
      if (rel) link.rel = rel;
      link.textContent = text;
      nav.appendChild(link);
      nav.appendChild(document.createTextNode(" "));
    };
    if (page > 1) add("\u2190 Previous", page - 1, "prev");
    var span = document.createElement("span");
    span.textContent = "Hits " + first + "\u2013" + last + " of " + total + " ";
    nav.appendChild(span);
    for (var p = 1; p <= pageCount; p++) {
      if (p !== page && p !== 1 && p !== pageCount && Math.abs(p - page) > 3) continue;
      if (p === page) {
        var current = document.createElement("strong");
        current.textContent = String(p);
        nav.appendChild(current);
        nav.appendChild(document.createTextNode(" "));
      } else {
        add(String(p), p);
      }
    }
    if (page < pageCount) add("Next \u2192", page + 1, "next");
  }

  // The line that a hit's snippet is cut from, cut to about snippetWidth
  // characters around the first match.
  function snippetOf(line, terms) {
    if (line.length <= snippetWidth) return line;
    var at = Math.max(0, firstMatch(line, terms));
    var start = Math.max(0, Math.min(at - snippetWidth / 3, line.length - snippetWidth));
    start = Math.floor(start);
    var cut = line.slice(start, start + snippetWidth);
    return (start > 0 ? "\u2026" : "") + cut + (start + snippetWidth < line.length ? "\u2026" : "");
  }

  function showHits(list, shown, query, terms, library) {
    shown.forEach(function (hit) {
      var record = hit.record;
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.href = hit.guide.prefix + record[0] + ".html?q=" + encodeURIComponent(query);
      appendMarked(link, record[1], terms);
      item.appendChild(link);
      if (library) {
        var where = document.createElement("span");
        where.className = "guide";
        where.textContent = " \u2014 " + (hit.guide.title || hit.guide.file || hit.guide.folder);
        item.appendChild(where);
      }
      var lines = record[2];
      var line = hit.line > 0 ? lines[hit.line - 1] : lines[0];
      if (line) {
        var snippet = document.createElement("div");
        snippet.className = "snippet";
        appendMarked(snippet, snippetOf(line, terms), terms);
        item.appendChild(snippet);
      }
      list.appendChild(item);
    });
  }

  function runSearch(list) {
    var params = new URLSearchParams(window.location.search);
    var query = params.get("q") || "";
    var input = document.getElementById("query");
    var summary = document.getElementById("summary");
    var nav = document.getElementById("pages");
    input.value = query;
    var terms = termsOfQuery(query);
    if (terms.length === 0) return;
    var library = Array.isArray(search.guideList);
    var guides = (library ? search.guideList : [{ folder: "" }]).map(function (g) {
      return { folder: g.folder, title: g.title, file: g.file, prefix: g.folder ? g.folder + "/" : "",
               table: null, parts: [], pages: {} };
    });
    forEachGuide(guides, function (guide, next) {
      loadScripts([guide.prefix + "search-index.js"], function () {
        var sources = [], keys = Object.create(null);
        if (!guide.table) { next(); return; }
        terms.forEach(function (term) {
          term.forms.forEach(function (form) { keys[partKey(form)] = true; });
        });
        Object.keys(keys).forEach(function (key) {
          var chunks = guide.table.parts[key] || 0;
          for (var c = 1; c <= chunks; c++) sources.push(guide.prefix + "search-" + key + "-" + c + ".js");
        });
        loadScripts(sources, next);
      });
    }, function () {
      var hits = [];
      guides.forEach(function (guide, number) { hits = hits.concat(hitsOfGuide(guide, terms, number)); });
      hits.sort(byRank);
      var every = 0;
      hits.forEach(function (hit) { if (hit.terms === terms.length) every++; });
      summary.textContent = summaryText(query, every, hits.length - every);
      if (hits.length === 0) return;
      var pageCount = Math.ceil(hits.length / hitsPerPage);
      var page = Math.min(Math.max(parseInt(params.get("p"), 10) || 1, 1), pageCount);
      var shown = hits.slice((page - 1) * hitsPerPage, page * hitsPerPage);
      // The titles and lines of the hits shown, from their guides' parts.
      forEachGuide(guides, function (guide, next) {
        var sources = [], seen = {};
        shown.forEach(function (hit) {
          if (hit.guide !== guide) return;
          var number = Math.floor(hit.page / guide.table.pagesPerPart);
          if (seen[number]) return;
          seen[number] = true;
          sources.push(guide.prefix + "search-pages-" + number + ".js");
        });
        loadScripts(sources, next);
      }, function () {
        shown = shown.filter(function (hit) {
          var records = hit.guide.pages[Math.floor(hit.page / hit.guide.table.pagesPerPart)];
          hit.record = records && records[hit.page % hit.guide.table.pagesPerPart];
          return !!hit.record;
        });
        list.start = (page - 1) * hitsPerPage + 1;
        showHits(list, shown, query, terms, library);
        showPaging(nav, query, page, pageCount, (page - 1) * hitsPerPage + 1,
                   (page - 1) * hitsPerPage + shown.length, hits.length);
      });
    });
  }

  // --- A page opened from a hit: the words marked in its title and text,
  // the first brought into view.
  function markPage() {
    var query = new URLSearchParams(window.location.search).get("q") || "";
    var terms = termsOfQuery(query);
    if (terms.length === 0) return;
    var first = null;
    document.querySelectorAll("main h1, main pre").forEach(function (root) {
      var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      var nodes = [];
      for (var node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
      nodes.forEach(function (textNode) {
        if (firstMatch(textNode.nodeValue, terms) < 0) return;
        var marked = document.createDocumentFragment();
        var mark = appendMarked(marked, textNode.nodeValue, terms);
        if (!first && root.tagName === "PRE") first = mark;
        textNode.parentNode.replaceChild(marked, textNode);
      });
    });
    if (!first) first = document.querySelector("main mark");
    if (!first) return;
    first.id = "found";
    first.scrollIntoView({ block: "center" });
  }

  // --- The menus: one open at a time, closed by Escape or a click
  // elsewhere, and moved left where the screen would cut them.
  function keepInside(details) {
    var list = details.querySelector("ul");
    if (!list) return;
    list.style.left = "";
    var box = list.getBoundingClientRect(), margin = 4;
    var width = document.documentElement.clientWidth;
    var shift = 0;
    if (box.right > width - margin) shift = width - margin - box.right;
    if (box.left + shift < margin) shift = margin - box.left;
    if (shift) list.style.left = shift + "px";
  }

  function menus() {
    var all = Array.prototype.slice.call(document.querySelectorAll("nav.menus details"));
    var closeOthers = function (details) {
      all.forEach(function (other) { if (other !== details) other.open = false; });
    };
    all.forEach(function (details) {
      // Closed at the click that opens one, not at its toggle event, which
      // comes later and would close a menu opened since.
      details.querySelector("summary").addEventListener("click", function () {
        if (!details.open) closeOthers(details);
      });
      details.addEventListener("toggle", function () { if (details.open) keepInside(details); });
    });
    document.addEventListener("click", function (event) {
      if (!event.target.closest || !event.target.closest("nav.menus details")) closeOthers(null);
    });
    document.addEventListener("keydown", function (event) { if (event.key === "Escape") closeOthers(null); });
    window.addEventListener("resize", function () {
      all.forEach(function (details) { if (details.open) keepInside(details); });
    });
  }

  // The page's work waits for the whole page and the scripts behind this
  // one: a library's guides.js, loaded after it, names the guides first.
  var started = false;
  function start() {
    if (started) return;
    started = true;
    menus();
    var hitList = document.getElementById("hits");
    if (hitList) runSearch(hitList);
    else markPage();
  }
  if (document.readyState === "complete") start();
  else {
    document.addEventListener("DOMContentLoaded", start);
    window.addEventListener("load", start);
  }
})();
