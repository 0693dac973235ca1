import { render } from 'preact';
import { AppRoot } from './session/AppRoot';
import './styles/index.css';

const mount = document.getElementById('app');
if (mount) render(<AppRoot />, mount);
