// Bundles the front end into dist/: the page, one script module, one stylesheet and the mark, with
// content-tagged names under /assets/ that the page refers to by exact path.
import * as esbuild from 'esbuild';
import { readFile, rm, writeFile } from 'node:fs/promises';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, 'dist');

await rm(dist, { recursive: true, force: true });
const result = await esbuild.build({
  entryPoints: { index: join(here, 'src/main.js') },
  bundle: true,
  format: 'esm',
  target: 'es2022',
  outdir: join(dist, 'assets'),
  entryNames: '[name]-[hash]',
  assetNames: '[name]-[hash]',
  loader: { '.svg': 'file' },
  charset: 'utf8',
  minify: true,
  legalComments: 'none',
  metafile: true,
  logLevel: 'warning',
});

const outputs = Object.keys(result.metafile.outputs).map((file) => `/assets/${basename(file)}`);
const only = (extension) => {
  const found = outputs.filter((path) => path.endsWith(extension));
  if (found.length !== 1) throw new Error(`expected one ${extension} output, got ${found.join(', ')}`);
  return found[0];
};

const page = (await readFile(join(here, 'src/index.html'), 'utf8'))
  .replace('{{module}}', only('.js'))
  .replace('{{stylesheet}}', only('.css'));
await writeFile(join(dist, 'index.html'), page);
