// The page's modules, loaded where a module script cannot be: mosquitto's
// http_dir answers without a Content-Type, and a browser runs an ES module only
// from a response typed as JavaScript. So each module is fetched as text, given
// its type as a Blob, and found through an import map under the names node
// finds it by (package.json "imports"). Nothing is bundled or rewritten.
(() => {
  const modules = ['format', 'lines', 'notifier', 'store', 'view', 'render', 'connection', 'alert', 'main'];
  const fetched = modules.map(async (name) => {
    const response = await fetch(`${name}.js`, { cache: 'no-cache' });
    if (!response.ok) throw new Error(`${name}.js: HTTP ${response.status}`);
    const source = `${await response.text()}\n//# sourceURL=${new URL(`${name}.js`, location.href)}\n`;
    return [`#${name}`, URL.createObjectURL(new Blob([source], { type: 'text/javascript' }))];
  });
  Promise.all(fetched).then((entries) => {
    const map = document.createElement('script');
    map.type = 'importmap';
    map.textContent = JSON.stringify({ imports: Object.fromEntries(entries) });
    document.head.appendChild(map);
    const main = document.createElement('script');
    main.type = 'module';
    main.textContent = "import '#main';";
    document.body.appendChild(main);
  }).catch((error) => {
    const line = document.getElementById('connection');
    line.textContent = `The page could not load its scripts (${error.message})`;
    line.classList.add('bad');
  });
})();
