import { render } from 'preact';
import { AppRoot } from './app/AppRoot';
import './styles/index.css';

const mount = document.getElementById('app');
if (mount) render(<AppRoot />, mount);
